/*
 * Tests TIniFile, the INI settings store: the line rules for reading, integer and boolean parsing,
 * rewriting that keeps foreign content in place, and saving to disk. Text tests build an in-memory
 * file through Parse. File tests work in a temporary folder; ModeOf checks permission bits and
 * FolderEntries checks that saves leave nothing behind. A forked writer killed again and again in
 * the middle of a save shows that the file on disk is only ever replaced whole.
 */
#include "queue/IniFile.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TIniFile Parse(const std::string& text)
{
    TIniFile ini;
    ini.SetText(text);
    return ini;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type
    // bits.
    return st.st_mode & 07777;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on the directory's listing order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(TIniFile, ReadingFollowsTheLineRules)
{
    // Mixes CRLF, LF and CR endings, comments, blank lines and spaces or tabs around section
    // names, keys and values.
    const TIniFile ini = Parse("Orphan=before any section\r\n"
                               "; comment\r\n"
                               "  [ Net ]  \r\n"
                               "  UserAgent  =  Mozilla/4.0 (a=b)  \r\n"
                               "\tEmpty =\r\n"
                               "   ; indented comment=1\n"
                               "\n"
                               "=no name\r"
                               "Twice=first\n"
                               "TWICE=second\n"
                               "[OPTIONS]\n"
                               "Path=C:\\a b\\\n");
    struct Case {
        std::string section, key, expected;
    };
    // Sections and keys match in any case, an empty key name is allowed, the first of two keys
    // differing in case wins, and a value keeps inner '=' and a trailing backslash. A key before
    // any section belongs to none, and an indented comment is no key.
    for (const Case& c : std::vector<Case> {
             { "NET", "UserAgent", "Mozilla/4.0 (a=b)" },
             { "net", "useragent", "Mozilla/4.0 (a=b)" },
             { "NET", "Empty", "" },
             { "NET", "", "no name" },
             { "NET", "Twice", "first" },
             { "OPTIONS", "Path", "C:\\a b\\" },
             { "NET", "Orphan", "(default)" },
             { "NET", "; indented comment", "(default)" },
             { "OPTIONS", "UserAgent", "(default)" },
             { "COLOR", "Path", "(default)" },
         })
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.expected) << c.section << "/" << c.key;
    // Section names come back as written, "Net" and not "NET", in file order.
    EXPECT_EQ(ini.Sections(), (std::vector<std::string> { "Net", "OPTIONS" }));
}

TEST(TIniFile, IntegersAreDecimalOrPrefixedHexadecimal)
{
    struct Case {
        std::string text;
        int32_t expected;
    };
    constexpr int32_t def = 77;
    // "$" or "0x"/"0X" mark hexadecimal, which spans all 32 bits, so "$FFFFFFFF" is -1 while
    // "$100000000" overflows. Leading zeros are fine; overflow, trailing text, a bare prefix or a
    // hex digit without a prefix give the default.
    for (const Case& c : std::vector<Case> {
             { "10", 10 },
             { "-5", -5 },
             { "+5", 5 },
             { "007", 7 },
             { "$1F", 31 },
             { "$1f", 31 },
             { "0x1F90", 8080 },
             { "0X10", 16 },
             { "-$10", -16 },
             { "$FFFFFFFF", -1 },
             { "$000000001", 1 },
             { "2147483647", 2147483647 },
             { "-2147483648", INT32_MIN },
             { "2147483648", def },
             { "99999999999999999999", def },
             { "$100000000", def },
             { "", def },
             { "yes", def },
             { "1.5", def },
             { "12 34", def },
             { "0x", def },
             { "$", def },
             { "-", def },
             { "x10", def },
             { "1F", def },
             { "$1G", def },
         }) {
        const TIniFile ini = Parse("[S]\nK=" + c.text + "\n");
        EXPECT_EQ(ini.ReadInteger("S", "K", def), c.expected) << c.text;
    }
    // A missing key gives the default too.
    EXPECT_EQ(Parse("[S]\n").ReadInteger("S", "K", def), def);
}

TEST(TIniFile, BooleansAreIntegersAndNonZeroIsTrue)
{
    struct Case {
        std::string text;
        bool defaultValue, expected;
    };
    // Only integers count: "true" and "yes" are not integers and give the default, so their
    // results follow defaultValue.
    for (const Case& c : std::vector<Case> {
             { "1", false, true },
             { "2", false, true },
             { "-1", false, true },
             { "0", true, false },
             { "0x0", true, false },
             { "yes", false, false },
             { "true", true, true },
             { "", true, true },
         }) {
        const TIniFile ini = Parse("[S]\nK=" + c.text + "\n");
        EXPECT_EQ(ini.ReadBool("S", "K", c.defaultValue), c.expected) << c.text;
    }
}

TEST(TIniFile, RewriteKeepsForeignSectionsAndKeysInOrder)
{
    TIniFile ini = Parse("; my settings\n"
                         "[Mine]\n"
                         "B = 2\n"
                         "A=1\n"
                         "\n"
                         "[options]\n"
                         "Foreign=x\n"
                         "autoclose = 0\n"
                         "Other=y\n"
                         "[Last]\n");
    // "autoclose" is found regardless of case and replaced in its place under the written
    // spelling; NewKey goes to the end of its section and the missing NET section to the end of
    // the file.
    ini.WriteBool("OPTIONS", "AutoClose", true);
    ini.WriteString("OPTIONS", "NewKey", "v");
    ini.WriteInteger("NET", "ProxyPort", 8080);
    ini.WriteString("NET", "UserAgent", "");

    // The comment before the first section is dropped, "B = 2" becomes "B=2", and every section
    // ends with one blank line.
    EXPECT_EQ(ini.GetText(),
        "[Mine]\n"
        "B=2\n"
        "A=1\n"
        "\n"
        "[options]\n"
        "Foreign=x\n"
        "AutoClose=1\n"
        "Other=y\n"
        "NewKey=v\n"
        "\n"
        "[Last]\n"
        "\n"
        "[NET]\n"
        "ProxyPort=8080\n"
        "UserAgent=\n"
        "\n");
}

TEST(TIniFile, DuplicateSectionsAndKeysAreReadAndWrittenAtTheFirst)
{
    // "[s]" is a second S section; reads and writes reach only the first S and its first K, so K=2
    // and K=3 stay.
    TIniFile ini = Parse("[S]\nK=1\nK=2\n[T]\n[s]\nK=3\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
    ini.WriteInteger("S", "K", 9);
    EXPECT_EQ(ini.GetText(), "[S]\nK=9\nK=2\n\n[T]\n\n[s]\nK=3\n\n");
}

TEST(TIniFile, LineEndingsAndByteOrderMark)
{
    // Every line ending kind, and a UTF-8 byte order mark, come back as plain LF text without the
    // mark; a last line without an ending is still read.
    for (const std::string& text : {
             std::string("[S]\r\nA=1\r\nB=2\r\n"),
             std::string("[S]\rA=1\rB=2"),
             std::string("[S]\nA=1\r\n\r\nB=2\n"),
             std::string("\xEF\xBB\xBF[S]\nA=1\nB=2\n"),
         }) {
        const TIniFile ini = Parse(text);
        EXPECT_EQ(ini.GetText(), "[S]\nA=1\nB=2\n\n") << text;
    }
}

TEST(TIniFile, LinesWithoutEqualsAndUnclosedSectionsStayPlainLines)
{
    // An unclosed "[OPTIONS" line stays a plain line inside S, so AutoClose belongs to S; a line
    // without '=' is no key, and the unclosed "[NET" before any section is dropped on writing.
    TIniFile ini = Parse("[NET\n"
                         "[S]\n"
                         "UseProxy\n"
                         "[OPTIONS\n"
                         "AutoClose=1\n"
                         "[x=y]\n");
    EXPECT_FALSE(ini.SectionExists("NET"));
    EXPECT_FALSE(ini.SectionExists("OPTIONS"));
    EXPECT_FALSE(ini.ValueExists("S", "UseProxy"));
    EXPECT_EQ(ini.ReadString("S", "UseProxy", "d"), "d");
    EXPECT_EQ(ini.ReadString("S", "AutoClose", "d"), "1");
    EXPECT_EQ(ini.ReadString("x=y", "AutoClose", "d"), "d");
    // Since UseProxy was no key, writing it appends a new key at the end of S.
    ini.WriteString("S", "UseProxy", "1");
    EXPECT_EQ(ini.GetText(), "[S]\nUseProxy\n[OPTIONS\nAutoClose=1\nUseProxy=1\n\n[x=y]\n\n");
}

TEST(TIniFile, LineBreaksInAWrittenValueCannotMakeNewLines)
{
    TIniFile ini;
    // Each CR and LF in the value becomes a space: "\r\n" gives two spaces and "\n" one, so no
    // line can start a section.
    ini.WriteString("S", "A", "one\r\n[COLOR]\nEvil=1");
    ini.WriteString("S", "B", "2");
    const TIniFile again = Parse(ini.GetText());
    EXPECT_EQ(again.ReadString("S", "A", ""), "one  [COLOR] Evil=1");
    EXPECT_EQ(again.ReadString("S", "B", ""), "2");
    EXPECT_FALSE(again.SectionExists("COLOR"));
}

TEST(TIniFile, BinaryGarbageIsReadWithoutHarm)
{
    // A fixed seed makes the 200000 bytes the same on every run.
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 200000; ++i)
        garbage += static_cast<char>(random() & 0xFF);
    const std::string text = garbage + "\n[NET]\nProxyPort=8080\n" + garbage;

    const TIniFile ini = Parse(text);
    EXPECT_EQ(ini.ReadInteger("NET", "ProxyPort", 0), 8080);
    // What was read writes back to text that reads the same again.
    const std::string once = ini.GetText();
    // Writing once settles the text: parsing it again writes it back unchanged.
    EXPECT_EQ(Parse(once).GetText(), once);
}

TEST(TIniFile, AHugeLineIsOneValue)
{
    const std::string huge(10 * 1024 * 1024, 'a');
    TIniFile ini = Parse("[NET]\nUserAgent=" + huge + "\nProxyPort=1\n" + huge + "\n");
    EXPECT_EQ(ini.ReadString("NET", "UserAgent", "").size(), huge.size());
    EXPECT_EQ(ini.ReadInteger("NET", "ProxyPort", 0), 1);
    // 31 is "[NET]\n" (6), "UserAgent=" (10), its "\n" (1), "ProxyPort=1\n" (12), the bare line's
    // "\n" (1) and the section's closing blank line (1).
    EXPECT_EQ(ini.GetText().size(), 2 * huge.size() + 31);
}

TEST(TIniFile, FileIsReadWholeAndAMissingFileIsEmpty)
{
    TTempDir dir;
    // A missing file reads as empty instead of throwing.
    const TIniFile missing(dir.File("none.ini"));
    EXPECT_TRUE(missing.Sections().empty());

    WriteWholeFile(dir.File("a.ini"), "[S]\nK=v\n");
    EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadString("S", "K", ""), "v");

    std::filesystem::create_directory(dir.Path() / "folder.ini");
    // A folder in the file's place throws, and so does saving a file made without a path.
    EXPECT_THROW(TIniFile(dir.File("folder.ini")), std::system_error);
    EXPECT_THROW(TIniFile().UpdateFile(), std::invalid_argument);
}

TEST(TIniFile, UpdateFileReplacesTheFileAndKeepsModes)
{
    TTempDir dir;
    const std::string fresh = dir.File("fresh.ini");
    TIniFile ini(fresh);
    ini.WriteString("S", "K", "1");
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(fresh), "[S]\nK=1\n\n");
    // A newly created file is private to its owner.
    EXPECT_EQ(ModeOf(fresh), 0600u);

    const std::string shared = dir.File("shared.ini");
    WriteWholeFile(shared, "[S]\nK=0\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    TIniFile other(shared);
    other.WriteString("S", "K", "2");
    other.UpdateFile();
    EXPECT_EQ(ReadWholeFile(shared), "[S]\nK=2\n\n");
    // Replacing an existing file keeps its 0644 mode.
    EXPECT_EQ(ModeOf(shared), 0644u);

    // A link to the settings stays a link; its target gets the new text.
    const std::string link = dir.File("link.ini");
    // Saving through a link writes the link's target, not a file in the link's place.
    std::filesystem::create_symlink(shared, link);
    TIniFile linked(link);
    linked.WriteString("S", "K", "3");
    linked.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(shared), "[S]\nK=3\n\n");

    // No temporary file is left beside the three names.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string> { "fresh.ini", "link.ini", "shared.ini" }));
}

namespace {

// The first bytes of the file, "" when there is none.
std::string Head(const std::string& path, size_t n)
{
    std::string bytes(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Reads from offset 0; a failed or empty read returns "", like a missing file.
    const ssize_t got = ::pread(fd, bytes.data(), n, 0);
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

TEST(TIniFile, SavesKilledHalfWayLeaveAtMostOneFileBesideTheIni)
{
    TTempDir dir;
    const std::string path = dir.File("vumble.ini");
    TIniFile first(path);
    first.WriteString("S", "round", "none");
    first.UpdateFile();

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The text for this round starts with its own mark, so a partial file from an earlier
        // round is not taken for this one.
        const std::string mark = "[S]\nround=" + std::to_string(round) + "\n";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string text = mark;
            // About 50000 lines make each save long enough to be caught half-way.
            for (int k = 0; k < 50000; ++k)
                text += "key" + std::to_string(k) + "=" + std::string(40, 'v') + "\n";
            try {
                TIniFile ini(path);
                ini.SetText(text);
                for (;;)
                    ini.UpdateFile();
            } catch (...) {
            }
            // _Exit leaves without running exit handlers or gtest's teardown in the child.
            std::_Exit(1);
        }
        // Killed while it writes: a file beside the ini begins with this round's text.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The save is in progress once a file other than the ini already holds this round's mark.
        const auto writing = [&] {
            for (const auto& name : FolderEntries(dir.Path()))
                if (name != "vumble.ini" && Head(dir.File(name), mark.size()) == mark)
                    return true;
            return false;
        };
        // Waits at most 20 seconds for that, then kills the child either way.
        while (!writing() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // At most the ini and one partial file; leftovers from earlier rounds would make more.
        EXPECT_LE(FolderEntries(dir.Path()).size(), 2u);
        // The ini itself always still starts as a whole file, never truncated.
        EXPECT_EQ(Head(path, 4), "[S]\n");
    }
    TIniFile last(path);
    last.WriteString("S", "round", "last");
    last.UpdateFile();
    // A save that runs to the end leaves only the ini, removing the partial file of the last
    // killed save.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string> { "vumble.ini" });
    EXPECT_EQ(TIniFile(path).ReadString("S", "round", ""), "last");
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(TIniFile, ANewIniStaysPrivateWhateverTheUmask)
{
    // Whatever the umask, 000, 022 or 077, a new file holding a password comes out 0600.
    for (const mode_t mask : { 000, 022, 077 }) {
        SCOPED_TRACE(mask);
        TTempDir dir;
        // The old umask is put back before checking, so other tests keep theirs.
        const mode_t old = ::umask(mask);
        TIniFile ini(dir.File("vumble.ini"));
        ini.WriteString("OPTIONS", "NicoVideoPassword", "0A1B");
        ini.UpdateFile();
        ::umask(old);
        EXPECT_EQ(ModeOf(dir.File("vumble.ini")), 0600u);
    }
}

} // namespace
