// Writes a C++ source file holding a version block in the VS_VERSIONINFO layout, placed in the ELF section
// ".vsversion" of whatever program links it.
//
// VersionBlockGen <out.cpp> --file-version a.b.c.d [--product-version a.b.c.d]
//                 --table <lang hex4> <codepage hex4> Key=Value ... [--table ...]
//
// Every table becomes a string table "\StringFileInfo\<lang><codepage>", and "\VarFileInfo\Translation" lists
// the tables' translations in the order given. Values are UTF-8 and are stored as UTF-16.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Node {
    std::u16string key;
    std::vector<uint8_t> value;
    uint16_t valueLength = 0; // characters for text, bytes for binary
    bool text = true;
    std::vector<Node> children;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "VersionBlockGen: %s\n", message.c_str());
    std::exit(1);
}

std::u16string utf16(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > utf8.size())
            fail("not UTF-8: " + utf8);
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

void pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

Node textNode(const std::string& key, const std::string& value)
{
    Node n;
    n.key = utf16(key);
    for (const char16_t c : utf16(value) + u'\0')
        put16(n.value, static_cast<uint16_t>(c));
    n.valueLength = static_cast<uint16_t>(n.value.size() / 2);
    return n;
}

Node groupNode(const std::string& key)
{
    Node n;
    n.key = utf16(key);
    return n;
}

// Nodes start on a DWORD boundary of the block; so do their values and children.
void serialise(const Node& n, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    put16(out, 0);
    put16(out, n.valueLength);
    put16(out, n.text ? 1 : 0);
    for (const char16_t c : n.key + u'\0')
        put16(out, static_cast<uint16_t>(c));
    pad4(out);
    out.insert(out.end(), n.value.begin(), n.value.end());
    for (const Node& child : n.children) {
        pad4(out);
        serialise(child, out);
    }
    const size_t length = out.size() - start;
    if (length > 0xFFFF)
        fail("version block too large");
    out[start] = static_cast<uint8_t>(length);
    out[start + 1] = static_cast<uint8_t>(length >> 8);
}

void parseVersion(const std::string& text, uint32_t& ms, uint32_t& ls)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) < 1 || a > 0xFFFF || b > 0xFFFF || c > 0xFFFF
        || d > 0xFFFF)
        fail("bad version: " + text);
    ms = a << 16 | b;
    ls = c << 16 | d;
}

uint16_t hex4(const std::string& text)
{
    if (text.size() != 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        fail("expected four hexadecimal digits: " + text);
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        fail("usage: VersionBlockGen out.cpp --file-version a.b.c.d --table lang cp Key=Value ...");
    const std::string outPath = argv[1];
    std::string fileVersion, productVersion;
    Node strings = groupNode("StringFileInfo");
    std::vector<uint16_t> translations;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--file-version" && i + 1 < argc) {
            fileVersion = argv[++i];
        } else if (arg == "--product-version" && i + 1 < argc) {
            productVersion = argv[++i];
        } else if (arg == "--table" && i + 2 < argc) {
            const uint16_t lang = hex4(argv[++i]);
            const uint16_t cp = hex4(argv[++i]);
            char name[9];
            std::snprintf(name, sizeof name, "%04X%04X", lang, cp);
            strings.children.push_back(groupNode(name));
            translations.push_back(lang);
            translations.push_back(cp);
        } else if (arg.find('=') != std::string::npos && !strings.children.empty()) {
            const size_t eq = arg.find('=');
            strings.children.back().children.push_back(textNode(arg.substr(0, eq), arg.substr(eq + 1)));
        } else {
            fail("unexpected argument: " + arg);
        }
    }
    if (fileVersion.empty() || strings.children.empty())
        fail("a file version and at least one table are needed");
    if (productVersion.empty())
        productVersion = fileVersion;

    Node root = groupNode("VS_VERSION_INFO");
    root.text = false;
    uint32_t fileMS, fileLS, productMS, productLS;
    parseVersion(fileVersion, fileMS, fileLS);
    parseVersion(productVersion, productMS, productLS);
    for (const uint32_t v : { 0xFEEF04BDu, 0x00010000u, fileMS, fileLS, productMS, productLS, 0x3Fu, 0u,
             0x00040004u /* VOS_NT_WINDOWS32 */, 1u /* VFT_APP */, 0u, 0u, 0u })
        put32(root.value, v);
    root.valueLength = static_cast<uint16_t>(root.value.size());
    root.children.push_back(strings);

    Node vars = groupNode("VarFileInfo");
    Node translation = groupNode("Translation");
    translation.text = false;
    for (const uint16_t v : translations)
        put16(translation.value, v);
    translation.valueLength = static_cast<uint16_t>(translation.value.size());
    vars.children.push_back(translation);
    root.children.push_back(vars);

    std::vector<uint8_t> block;
    serialise(root, block);

    std::string source = "// Generated by VersionBlockGen; do not edit.\n"
                         "__attribute__((section(\".vsversion\"), used, aligned(4)))\n"
                         "static const unsigned char versionBlock[] = {";
    for (size_t i = 0; i < block.size(); ++i) {
        if (i % 16 == 0)
            source += "\n   ";
        char byte[8];
        std::snprintf(byte, sizeof byte, " 0x%02X,", block[i]);
        source += byte;
    }
    source += "\n};\n";

    // Left alone when unchanged, so the program is not relinked for nothing.
    std::ifstream old(outPath, std::ios::binary);
    const std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous == source)
        return 0;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << source;
    return out ? 0 : 1;
}
