/*
 * Reads the VS_VERSIONINFO tree in place from a byte block and never copies it. parseNode decodes
 * one node's header, key and value bounds against a limit. forEachChild steps through the children
 * that lie between a node's ChildrenOffset and its end, and the recursive validTree and visitTree
 * are built on it. ValidVersionBlock checks the whole tree once. FindVersionNode then follows a
 * backslash path by key, and ForEachVersionNode visits the nodes depth-first.
 */
#include "platform/kernel/VersionBlock.h"

#include <algorithm>

namespace {

constexpr size_t HeaderBytes = 6;
constexpr size_t FixedFileInfoBytes = 52;
constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BD;
// Real blocks are four levels deep; a deeper one is damaged, and the limit keeps the walk's stack small.
constexpr int MaxDepth = 8;

// Rounds up to the next multiple of 4: 5 gives 8, and 8 stays 8.
size_t align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Reads a little-endian 16-bit value, so the caller must have checked that two bytes are there.
uint16_t u16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The node at `offset`, which must end by `limit`.
bool parseNode(const unsigned char* block, size_t offset, size_t limit, VersionNode& node)
{
    // The offset > limit test comes first so that limit - offset cannot wrap below zero.
    if (offset > limit || limit - offset < HeaderBytes)
        return false;
    const size_t length = u16(block + offset);
    const size_t valueLength = u16(block + offset + 2);
    const uint16_t type = u16(block + offset + 4);
    // wLength must cover at least the header and stay inside the limit, and any wType other than 0
    // or 1 rejects the node.
    if (length < HeaderBytes || length > limit - offset || type > 1)
        return false;
    const size_t end = offset + length;
    node.Offset = offset;
    node.Length = length;
    node.Text = type == 1;
    node.Key.clear();
    size_t p = offset + HeaderBytes;
    for (;; p += 2) {
        // end - p cannot wrap, because p starts at offset + 6 ≤ end and only grows by 2 while at
        // least 2 bytes remain.
        if (end - p < 2)
            return false; // the key runs out of the node
        const char16_t c = u16(block + p);
        if (c == 0)
            break;
        node.Key.push_back(c);
    }
    p += 2;
    // For text, wValueLength counts UTF-16 characters, so 5 characters become 10 bytes; for binary
    // it is already in bytes.
    node.ValueBytes = node.Text ? valueLength * 2 : valueLength;
    // Clamped to end: when the key ends within 3 bytes of the node's end, the aligned offset would
    // pass it and end - ValueOffset would wrap.
    node.ValueOffset = std::min(align4(p), end);
    if (node.ValueBytes > end - node.ValueOffset)
        return false;
    // Children start at the next DWORD after the value; the clamp leaves ChildrenOffset == end
    // when nothing follows, which means no children.
    node.ChildrenOffset = std::min(align4(node.ValueOffset + node.ValueBytes), end);
    return true;
}

// Calls f on each child in order, and f returns false to stop early, which still counts as
// success. The result is false only when a child fails to parse.
template <class F> bool forEachChild(const unsigned char* block, const VersionNode& parent, F&& f)
{
    const size_t end = parent.Offset + parent.Length;
    size_t p = parent.ChildrenOffset;
    // Fewer bytes than a header after the last child are padding.
    while (p < end && end - p >= HeaderBytes) {
        VersionNode child;
        if (!parseNode(block, p, end, child))
            return false;
        if (!f(child))
            return true;
        // The next sibling starts on a DWORD boundary: a child at 40 of length 18 puts the next
        // one at 60.
        p = align4(p + child.Length);
    }
    return true;
}

// Recursively checks every node below node, counting depth from 0 at the root.
bool validTree(const unsigned char* block, const VersionNode& node, int depth)
{
    if (depth > MaxDepth)
        return false;
    bool ok = true;
    const bool parsed = forEachChild(block, node, [&](const VersionNode& child) {
        // ok carries a deeper failure out, and returning it stops the scan of the remaining
        // siblings.
        ok = validTree(block, child, depth + 1);
        return ok;
    });
    return parsed && ok;
}

// Compares a UTF-16 key with a byte name, folding only ASCII A-Z. Each byte is widened as
// unsigned, so a non-ASCII byte matches only the code unit with the same value.
bool sameKey(const std::u16string& key, const std::string& name)
{
    if (key.size() != name.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char16_t a = key[i];
        char16_t b = static_cast<unsigned char>(name[i]);
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

// Pre-order: the node first, then each child's subtree. A child that fails to parse silently ends
// the walk of its remaining siblings.
void visitTree(
    const unsigned char* block, const VersionNode& node, const std::function<void(const VersionNode&)>& visit)
{
    visit(node);
    forEachChild(block, node, [&](const VersionNode& child) {
        visitTree(block, child, visit);
        return true;
    });
}

} // namespace

bool ValidVersionBlock(const unsigned char* data, size_t size, size_t& blockLength)
{
    VersionNode root;
    // The root must start at byte 0 and carry exactly this key; case matters here, unlike in
    // sameKey.
    if (!data || !parseNode(data, 0, size, root) || root.Key != u"VS_VERSION_INFO")
        return false;
    // A root value, when present, must be binary, at least 52 bytes long, and start with the
    // signature read from two little-endian halves.
    if (root.ValueBytes != 0) {
        if (root.Text || root.ValueBytes < FixedFileInfoBytes)
            return false;
        const unsigned char* v = data + root.ValueOffset;
        const uint32_t signature = static_cast<uint32_t>(u16(v)) | static_cast<uint32_t>(u16(v + 2)) << 16;
        if (signature != FixedFileInfoSignature)
            return false;
    }
    if (!validTree(data, root, 0))
        return false;
    // The root's wLength can be less than size when the data has bytes after the block.
    blockLength = root.Length;
    return true;
}

bool FindVersionNode(const unsigned char* block, size_t blockLength, const std::string& path, VersionNode& node)
{
    if (!parseNode(block, 0, blockLength, node))
        return false;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('\\', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        // Empty pieces from a leading, trailing or doubled backslash are skipped, so "\" alone
        // leaves node at the root.
        if (name.empty())
            continue;
        bool found = false;
        // A copy is needed because the callback overwrites node while forEachChild is still
        // walking the parent's children.
        const VersionNode parent = node;
        forEachChild(block, parent, [&](const VersionNode& child) {
            if (!sameKey(child.Key, name))
                return true;
            node = child;
            found = true;
            return false;
        });
        // One missing step fails the whole path.
        if (!found)
            return false;
    }
    return true;
}

void ForEachVersionNode(
    const unsigned char* block, size_t blockLength, const std::function<void(const VersionNode&)>& visit)
{
    VersionNode root;
    if (parseNode(block, 0, blockLength, root))
        visitTree(block, root, visit);
}
