/*
 * Tests TConfig, which places its settings file beside the program, loads typed fields from an
 * INI-style file with a parsing rule per key, and saves them back with scrambled passwords; the
 * file also tests TSharedText's get and set across threads. Each case builds a TConfig on a path
 * inside its own TTempDir, writes raw text with WriteWholeFile, calls Load or Save, and compares
 * all stored fields at once through Stored. Save is checked for section order, in-place rewriting
 * that keeps foreign content, and file modes. It is also checked for leaving the old file and the
 * Modified and ColorChanged flags as they were when writing fails. The failing saves run through
 * RunInChild.
 */
#include "queue/UConfig.h"

#include "tests/common/ForkedChild.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Load fills this agent in when there is no file and when the stored agent holds the case-exact
// token rejected in the parsing cases; tests compare against it by value.
const std::string DefaultAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)";

// Every stored field by its key, as text, to compare whole configurations.
std::map<std::string, std::string> Stored(const TConfig& c)
{
    // Booleans become "true"/"false" and integers decimal text, so a failed map comparison prints
    // readable values.
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    auto i = [](int64_t v) { return std::to_string(v); };
    // Keys match the INI keys. Modified, ColorChanged, AppDir and IniFileName are left out, so two
    // maps are equal whenever only the persisted fields match.
    return {
        { "UserAgent", c.UserAgent },
        { "UseProxy", b(c.UseProxy) },
        { "ProxyServer", c.ProxyServer },
        { "ProxyPort", i(c.ProxyPort) },
        { "NoCache", b(c.NoCache) },
        { "ReadTimeout", i(c.ReadTimeout) },
        { "ConnectTimeout", i(c.ConnectTimeout) },
        { "CloseToTray", b(c.CloseToTray) },
        { "AutoClose", b(c.AutoClose) },
        { "SoundAfterComplete", b(c.SoundAfterComplete) },
        { "AutoDownload", b(c.AutoDownload) },
        { "DefaultFolderPath", c.DefaultFolderPath },
        { "ListViewUseExtraBackColor", b(c.ListViewUseExtraBackColor) },
        { "ListViewOddBackColor", i(c.ListViewOddBackColor) },
        { "ListViewEvenBackColor", i(c.ListViewEvenBackColor) },
        { "YouTubeDownloadType", i(c.YouTubeDownloadType) },
        { "NicoVideoAccount", c.NicoVideoAccount },
        { "NicoVideoPassword", c.NicoVideoPassword },
        { "YouTubeAccount", c.YouTubeAccount },
        { "YouTubePassword", c.YouTubePassword },
        { "FormStayOnTop", b(c.FormStayOnTop) },
        { "ToolBarFixed", b(c.ToolBarFixed) },
        { "ShowToolbarMainMenu", b(c.ShowToolbarMainMenu) },
        { "ShowLogPanel", b(c.ShowLogPanel) },
        { "ShowToolBarToolBar", b(c.ShowToolBarToolBar) },
        { "CBChain", b(c.CBChain) },
        { "UpdateCheck", b(c.UpdateCheck) },
        { "LastUpdateCheckTime", c.LastUpdateCheckTime },
        { "UpdateCheckFailedCount", i(c.UpdateCheckFailedCount) },
    };
}

// What Load gives without a file.
std::map<std::string, std::string> LoadedDefaults()
{
    // A fresh temporary folder holds no vumble.ini, so this captures what Load sets when the file
    // is missing; callers then override one field to build an expected map.
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    config.Load();
    return Stored(config);
}

// A configuration whose stored fields all differ from the defaults.
void SetEveryField(TConfig& c)
{
    c.UserAgent = "Agent/1.0";
    c.UseProxy = true;
    c.ProxyServer = "proxy.local";
    c.ProxyPort = 3128;
    c.NoCache = true;
    // A negative and a zero timeout check that such values round-trip instead of being replaced by
    // defaults.
    c.ReadTimeout = -1;
    c.ConnectTimeout = 0;
    c.CloseToTray = true;
    c.AutoClose = true;
    c.SoundAfterComplete = false;
    c.AutoDownload = true;
    // A non-ASCII UTF-8 path checks that the text is stored and read back byte for byte.
    c.DefaultFolderPath = "/home/user/비디오/";
    c.ListViewUseExtraBackColor = false;
    c.ListViewOddBackColor = 0x00123456;
    c.ListViewEvenBackColor = 0x00ABCDEF;
    // Zero differs from the default of 2 seen in DefaultsFileText.
    c.YouTubeDownloadType = 0;
    c.NicoVideoAccount = "me@example.com";
    // Spaces, ';', '=' and brackets would break an INI line if stored as is;
    // SaveThenLoadGivesBackEveryField shows it is written only in scrambled form.
    c.NicoVideoPassword = "p@ss word;=[x]";
    c.YouTubeAccount = "you";
    // A non-ASCII password checks scrambling of multi-byte UTF-8.
    c.YouTubePassword = "한글암호";
    c.FormStayOnTop = true;
    c.ToolBarFixed = true;
    c.ShowToolbarMainMenu = false;
    c.ShowLogPanel = false;
    c.ShowToolBarToolBar = false;
    c.CBChain = true;
    c.UpdateCheck = false;
    c.LastUpdateCheckTime = "2010/05/01";
    c.UpdateCheckFailedCount = 3;
}

// The result is seeded with a marker, so a CryptString that left it untouched shows up as
// "unchanged" rather than as empty. The second argument picks the direction: false scrambles, true
// unscrambles.
std::string Scramble(const std::string& plain)
{
    std::string result = "unchanged";
    // The invalid-input tests expect "", so CryptString overwrites the output even when it rejects
    // the text.
    TConfig::CryptString(plain, false, result);
    return result;
}

std::string Unscramble(const std::string& text)
{
    std::string result = "unchanged";
    TConfig::CryptString(text, true, result);
    return result;
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so results compare directly with 0600 or 0644. A failed stat is reported, and the
// zero-initialised struct then yields 0.
unsigned ModeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Exact text of a first Save after loading defaults: [NET] then [OPTIONS], each ending with a
// blank line, with booleans as 0 or 1. There is no [COLOR] section because no colour was chosen.
const std::string DefaultsFileText = "[NET]\n"
                                     "UserAgent="
    + DefaultAgent
    + "\n"
      "UseProxy=0\n"
      "ProxyServer=\n"
      "ProxyPort=0\n"
      "NoCache=0\n"
      "ReadTimeout=30000\n"
      "ConnectTimeout=10000\n"
      "\n"
      "[OPTIONS]\n"
      "NicoVideoAccount=\n"
      "NicoVideoPassword=\n"
      "YouTubeAccount=\n"
      "YouTubePassword=\n"
      "CloseToTray=0\n"
      "AutoClose=0\n"
      "SoundAfterComplete=1\n"
      "AutoDownload=0\n"
      "DefaultFolderPath=\n"
      "ListViewUseExtraBackColor=1\n"
      "YouTubeDownloadType=2\n"
      "FormStayOnTop=0\n"
      "ToolBarFixed=0\n"
      "ShowToolbarMainMenu=1\n"
      "ShowLogPanel=1\n"
      "ShowToolBarToolBar=1\n"
      "CBChain=0\n"
      "UpdateCheck=1\n"
      "LastUpdateCheckTime=\n"
      "UpdateCheckFailedCount=0\n"
      "\n";

} // namespace

// AppDir is everything through the last '/'. IniFileName replaces only the last extension of the
// file name with ".ini": "vumble.old.x" gives "vumble.old.ini". A dot in a folder name ("v.1") is
// ignored, and a leading dot stays part of the name (".vumble" gives ".vumble.ini").
TEST(TConfig, PathsComeFromTheProgramFile)
{
    struct Case {
        std::string program, appDir, iniFileName;
    };
    for (const Case& c : std::vector<Case> {
             { "/opt/vumble/vumble", "/opt/vumble/", "/opt/vumble/vumble.ini" },
             { "/opt/vumble/vumble.bin", "/opt/vumble/", "/opt/vumble/vumble.ini" },
             { "/opt/v.1/vumble", "/opt/v.1/", "/opt/v.1/vumble.ini" },
             { "/opt/v/vumble.old.x", "/opt/v/", "/opt/v/vumble.old.ini" },
             { "/opt/v/.vumble", "/opt/v/", "/opt/v/.vumble.ini" },
             { "/vumble", "/", "/vumble.ini" },
         }) {
        const TConfig config(c.program);
        EXPECT_EQ(config.AppDir, c.appDir) << c.program;
        EXPECT_EQ(config.IniFileName, c.iniFileName) << c.program;
    }

    // The default constructor uses the running executable's path. The expectation appends ".ini"
    // to the whole path, which fits the extension rule only while the test binary's name has no
    // dot.
    const TConfig running;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(running.AppDir, exe.substr(0, exe.rfind('/') + 1));
    EXPECT_EQ(running.IniFileName, exe + ".ini");
}

// Load on a missing file must reset every field to the constructor's value except UserAgent, which
// starts empty and becomes DefaultAgent. It must also neither create the file nor clear Modified
// or ColorChanged.
TEST(TConfig, WithoutAFileEveryFieldHasItsDefault)
{
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    EXPECT_EQ(config.UserAgent, "");
    // Both flags are set first so the test can see that Load leaves them alone.
    config.Modified = true;
    config.ColorChanged = true;
    config.Load();

    // A TConfig on an unrelated path, never loaded, supplies the constructor's values.
    std::map<std::string, std::string> expected = Stored(TConfig("/x/y"));
    expected["UserAgent"] = DefaultAgent;
    EXPECT_EQ(Stored(config), expected);
    EXPECT_EQ(expected["ListViewOddBackColor"], std::to_string(0x00FFEFEF));
    EXPECT_TRUE(config.Modified);
    EXPECT_TRUE(config.ColorChanged);
    EXPECT_FALSE(std::filesystem::exists(config.IniFileName));
}

// Each case writes one key into an otherwise empty file, so every other field must still equal
// LoadedDefaults. Section and key names match ignoring case, and values are trimmed. An empty
// UserAgent stays empty. An agent holding the upper-case token anywhere, even followed by more
// digits, is replaced by DefaultAgent; the same token in lower case is kept.
TEST(TConfig, LoadReadsEachValueByItsRule)
{
    struct Case {
        std::string lines; // the file's text
        std::string field;
        std::string expected;
    };
    const std::string defaultAgent = DefaultAgent;
    // Booleans are read as integers: 2 is true and "yes" leaves false. Integers accept "0x" and
    // "$" hex prefixes; text with an inner space gives 0, and an empty value keeps the default.
    // Passwords are hex in either case and are unscrambled. An odd trailing digit is dropped
    // ("4C053B4" gives "pas"), and a lone digit or any non-hex digit gives "". Colours are bare
    // hex read only from [COLOR]. Parsing stops at the first non-hex character ("12x4" gives 0x12
    // = 18), "zz" gives 0, only the low 32 bits are kept, and an empty value keeps the default.
    for (const Case& c : std::vector<Case> {
             { "[NET]\nUserAgent=\n", "UserAgent", "" },
             { "[NET]\nUserAgent=Foo (MSIE 6.0; X)\n", "UserAgent", defaultAgent },
             { "[NET]\nUserAgent=MSIE 6.0\n", "UserAgent", defaultAgent },
             { "[NET]\nUserAgent=Foo (msie 6.0; X)\n", "UserAgent", "Foo (msie 6.0; X)" },
             { "[NET]\nUserAgent=Foo MSIE 6.01\n", "UserAgent", defaultAgent },
             { "[net]\nuseragent = Bar \n", "UserAgent", "Bar" },
             { "[NET]\nUseProxy=yes\n", "UseProxy", "false" },
             { "[NET]\nUseProxy=2\n", "UseProxy", "true" },
             { "[NET]\nProxyPort=0x1F90\n", "ProxyPort", "8080" },
             { "[NET]\nProxyPort=$1F90\n", "ProxyPort", "8080" },
             { "[NET]\nProxyPort=80 80\n", "ProxyPort", "0" },
             { "[NET]\nReadTimeout=-5\n", "ReadTimeout", "-5" },
             { "[NET]\nConnectTimeout=\n", "ConnectTimeout", "10000" },
             { "[OPTIONS]\nSoundAfterComplete=0\n", "SoundAfterComplete", "false" },
             { "[OPTIONS]\nYouTubeDownloadType=7\n", "YouTubeDownloadType", "7" },
             { "[OPTIONS]\nDefaultFolderPath=  /a b/  \n", "DefaultFolderPath", "/a b/" },
             { "[OPTIONS]\nNicoVideoPassword=4C27EA9B57F0C852\n", "NicoVideoPassword", "password" },
             { "[OPTIONS]\nYouTubePassword=4c3905826d59e99d\n", "YouTubePassword", "password" },
             { "[OPTIONS]\nNicoVideoPassword=4C053B4\n", "NicoVideoPassword", "pas" },
             { "[OPTIONS]\nNicoVideoPassword=4\n", "NicoVideoPassword", "" },
             { "[OPTIONS]\nNicoVideoPassword=4C05ZZ4E\n", "NicoVideoPassword", "" },
             { "[COLOR]\nListViewOddBackColor=ff\n", "ListViewOddBackColor", std::to_string(0x000000FF) },
             { "[COLOR]\nListViewOddBackColor=FFEFEF\n", "ListViewOddBackColor", std::to_string(0x00FFEFEF) },
             { "[COLOR]\nListViewOddBackColor=zz\n", "ListViewOddBackColor", "0" },
             { "[COLOR]\nListViewOddBackColor=12x4\n", "ListViewOddBackColor", "18" },
             { "[COLOR]\nListViewEvenBackColor=123456789A\n", "ListViewEvenBackColor", std::to_string(0x3456789A) },
             { "[COLOR]\nListViewEvenBackColor=\n", "ListViewEvenBackColor", std::to_string(0x00FFFFFE) },
             { "[OPTIONS]\nListViewOddBackColor=ff\n", "ListViewOddBackColor", std::to_string(0x00FFEFEF) },
         }) {
        TTempDir dir;
        TConfig config(dir.File("vumble"));
        WriteWholeFile(config.IniFileName, c.lines);
        config.Load();

        // The expected map starts from a missing-file load, so unlisted fields take their defaults
        // from Load itself.
        std::map<std::string, std::string> expected = LoadedDefaults();
        expected[c.field] = c.expected;
        EXPECT_EQ(Stored(config), expected) << c.lines;
    }
}

TEST(TConfig, FirstSaveWritesNetThenOptionsAndColorsOnlyAfterAChoice)
{
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    // Load runs first because it sets UserAgent, which the constructor leaves empty; without it
    // the saved text would not match DefaultsFileText.
    config.Load();
    config.Modified = true;
    config.Save();
    EXPECT_EQ(ReadWholeFile(config.IniFileName), DefaultsFileText);
    // A file that Save creates gets mode 0600, and a successful Save clears Modified.
    EXPECT_EQ(ModeOf(config.IniFileName), 0600u);
    EXPECT_FALSE(config.Modified);

    // After a colour choice, a [COLOR] section is appended holding both colours as eight
    // upper-case hex digits: 0x000000FF is written as 000000FF. Success clears both flags.
    config.ListViewOddBackColor = 0x000000FF;
    config.ColorChanged = true;
    config.Modified = true;
    config.Save();
    EXPECT_EQ(ReadWholeFile(config.IniFileName),
        DefaultsFileText + "[COLOR]\nListViewOddBackColor=000000FF\nListViewEvenBackColor=00FFFFFE\n\n");
    EXPECT_FALSE(config.ColorChanged);
    EXPECT_FALSE(config.Modified);

    // Without a new choice the colours are not written again, and the file keeps what it has.
    config.ListViewOddBackColor = 0x00AAAAAA;
    config.Save();
    EXPECT_EQ(ReadWholeFile(config.IniFileName),
        DefaultsFileText + "[COLOR]\nListViewOddBackColor=000000FF\nListViewEvenBackColor=00FFFFFE\n\n");
}

// Every stored field is set to a non-default value, so a field that Save or Load drops shows up as
// a mismatch.
TEST(TConfig, SaveThenLoadGivesBackEveryField)
{
    TTempDir dir;
    TConfig written(dir.File("vumble"));
    SetEveryField(written);
    // Without ColorChanged the colours would not be written, and the reload would see defaults.
    written.ColorChanged = true;
    written.Save();

    const std::string text = ReadWholeFile(written.IniFileName);
    // The password appears only as Scramble's output, and no part of its plain text is in the
    // file.
    EXPECT_NE(text.find("NicoVideoPassword=" + Scramble("p@ss word;=[x]") + "\n"), std::string::npos);
    EXPECT_EQ(text.find("p@ss"), std::string::npos);
    EXPECT_NE(text.find("ListViewEvenBackColor=00ABCDEF\n"), std::string::npos);

    TConfig read(dir.File("vumble"));
    read.Load();
    // A freshly loaded object must match field for field and start with both flags cleared.
    EXPECT_EQ(Stored(read), Stored(written));
    EXPECT_FALSE(read.Modified);
    EXPECT_FALSE(read.ColorChanged);
}

TEST(TConfig, SaveRewritesInPlaceAndKeepsForeignContent)
{
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    // CRLF line ends, a comment, a spaced "Z = 1", a line without '=', lower-case section and key
    // names and an unusual section order test how Save rewrites a file that already exists.
    WriteWholeFile(config.IniFileName,
        "; written by hand\r\n"
        "[Extra]\r\n"
        "Z = 1\r\n"
        "A=2\r\n"
        "\r\n"
        "[options]\r\n"
        "Mine=keep\r\n"
        "autoclose=1\r\n"
        "NoEquals\r\n"
        "[COLOR]\r\n"
        "ListViewOddBackColor=ff\r\n"
        "[net]\r\n"
        "ProxyPort=0x10\r\n");
    // Lower-case "autoclose" and the hex "0x10" are still read.
    config.Load();
    EXPECT_TRUE(config.AutoClose);
    EXPECT_EQ(config.ProxyPort, 16);
    config.Save();

    const std::string text = ReadWholeFile(config.IniFileName);
    // After Save, the comment and every CR are gone and spaces around '=' are removed. Foreign
    // sections and keys keep their place and order, and "NoEquals" survives. Known keys take their
    // canonical case and are updated in place (ProxyPort=0x10 becomes 16). Known keys missing from
    // a section are appended at its end, and the section keeps its own name case.
    const std::string expectedStart = "[Extra]\nZ=1\nA=2\n\n"
                                      "[options]\nMine=keep\nAutoClose=1\nNoEquals\nNicoVideoAccount=\n";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    // [COLOR] is left exactly as read ("ff"), because ColorChanged was never set.
    const std::string expectedMiddle = "UpdateCheckFailedCount=0\n\n"
                                       "[COLOR]\nListViewOddBackColor=ff\n\n"
                                       "[net]\nProxyPort=16\nUserAgent="
        + DefaultAgent + "\nUseProxy=0\n";
    EXPECT_NE(text.find(expectedMiddle), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("ConnectTimeout=10000\n\n")) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // The rewritten file must load back to the same fields.
    TConfig again(dir.File("vumble"));
    again.Load();
    EXPECT_EQ(Stored(again), Stored(config));
}

// Load overwrites a password only when its key is present: an empty YouTubePassword clears that
// field, while the absent NicoVideoPassword keeps the value set before Load.
TEST(TConfig, ASecondLoadWithoutPasswordKeysKeepsThePasswords)
{
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    config.NicoVideoPassword = "plain";
    config.YouTubePassword = "other";
    WriteWholeFile(config.IniFileName, "[OPTIONS]\nYouTubePassword=\n");
    config.Load();
    EXPECT_EQ(config.NicoVideoPassword, "plain");
    EXPECT_EQ(config.YouTubePassword, "");
}

// Each vector is checked in both directions. Output is two upper-case hex digits per input byte,
// and the empty string maps to itself.
TEST(TConfig, CryptStringMatchesKnownVectors)
{
    struct Case {
        std::string plain, scrambled;
    };
    for (const Case& c : std::vector<Case> {
             { "", "" },
             { "A", "7D" },
             { "abc", "5D09A9" },
             { "pass", "4C053B4E" },
             { "password", "4C27EA9B57F0C852" },
             { "secret7", "4F1C5CF6581BE1" },
             { "aaaaaaaaaaaa", "5D0AA85D73CB17E586A6B5DD" },
             { "\xED\x95\x9C\xEA\xB8\x80pw", "D172D5893E215CFA" },
             { std::string("\x00\xFF\n\r", 4), "3C0BAC9B" },
         }) {
        EXPECT_EQ(Scramble(c.plain), c.scrambled) << c.plain;
        EXPECT_EQ(Unscramble(c.scrambled), c.plain) << c.scrambled;
    }
}

// Inputs cover every byte value, lengths on both sides of 256, and noise from a fixed seed, so a
// failure repeats on every run.
TEST(TConfig, CryptStringUnscramblesWhatItScrambles)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    std::mt19937 random(42);
    std::vector<std::string> inputs;
    for (size_t length : { 1, 2, 5, 6, 255, 256, 257, 1000 }) {
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s += everyByte[(i * 7 + length) % 256];
        inputs.push_back(s);
        std::string noise;
        for (size_t i = 0; i < length; ++i)
            noise += static_cast<char>(random() & 0xFF);
        inputs.push_back(noise);
    }
    inputs.push_back(everyByte);
    for (int b = 0; b < 256; ++b)
        inputs.push_back(std::string(1, static_cast<char>(b)));

    for (const std::string& plain : inputs) {
        const std::string scrambled = Scramble(plain);
        // ASSERT ends this test when the length is wrong, since the later checks would mean
        // nothing.
        ASSERT_EQ(scrambled.size(), 2 * plain.size());
        EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(Unscramble(scrambled), plain) << plain.size();
    }
}

// Any non-hex byte yields "": a letter past F, a space, a sign, an embedded NUL or a non-ASCII
// byte. A lone digit also yields "", since no full pair remains.
TEST(TConfig, CryptStringGivesEmptyForWhatIsNoScrambledText)
{
    for (const std::string& text :
        { std::string("4"), std::string("4G"), std::string("G4"), std::string("4C05 B"), std::string("-1"),
            std::string("4C\0"
                        "5",
                4),
            std::string("\xED\x95") })
        EXPECT_EQ(Unscramble(text), "") << text;
    // An odd length alone is not rejected: the trailing digit is dropped and the four full pairs
    // decode.
    EXPECT_EQ(Unscramble("4C053B4E4"), "pass");
}

TEST(TConfig, FailedSaveKeepsTheOldFileAndTheFlags)
{
    TTempDir dir;
    const std::string program = dir.File("app/vumble");
    std::filesystem::create_directory(dir.Path() / "app");
    const std::string iniName = program + ".ini";
    const std::string oldText = "[NET]\nProxyPort=1\n";
    WriteWholeFile(iniName, oldText);
    // Mode 0644 on the file and 0755 on the temporary folder let the unprivileged child reach and
    // read the file.
    ASSERT_EQ(::chmod(iniName.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);

    // The error names the file and the system's reason, in the program's language.
    auto saveFails = [&program, &iniName](const std::string& reason) {
        // Each run loads the old value 1, changes it and sets both flags so that Save must write.
        // The 4096-byte folder path makes the new text far longer than the 100-byte size limit
        // used below.
        TConfig config(program);
        config.Load();
        EXPECT_EQ(config.ProxyPort, 1);
        config.ProxyPort = 2;
        config.DefaultFolderPath = std::string(4096, 'd');
        config.ColorChanged = true;
        config.Modified = true;
        try {
            config.Save();
            ADD_FAILURE() << "saved";
        } catch (const std::system_error& e) {
            // The message is the file name, a fixed text, a colon and the system's description of
            // the error.
            EXPECT_EQ(std::string(e.what()), iniName + " 파일을 저장할 수 없습니다: " + reason);
        }
        // A failed Save must leave both flags set, so the changes are still marked unsaved.
        EXPECT_TRUE(config.Modified);
        EXPECT_TRUE(config.ColorChanged);
    };

    // A folder the program may not write into.
    ASSERT_EQ(::chmod((dir.Path() / "app").c_str(), 0555), 0);
    RunInChild([&saveFails]() { saveFails("Permission denied"); }, TChildUser::Unprivileged);
    // Write access is restored before reading, so later steps and TTempDir cleanup can work in the
    // folder.
    ASSERT_EQ(::chmod((dir.Path() / "app").c_str(), 0755), 0);
    EXPECT_EQ(ReadWholeFile(iniName), oldText);

    // A disk that fills up halfway through the new text.
    RunInChild([&saveFails]() {
        // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with EFBIG, reported as "File too
        // large", instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100, 100 };
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        saveFails("File too large");
    });
    // After a write that failed partway, both the old text and the old mode 0644 remain.
    EXPECT_EQ(ReadWholeFile(iniName), oldText);
    EXPECT_EQ(ModeOf(iniName), 0644u);

    // Only vumble.ini is left in the folder, so neither failure left another file behind.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "app"))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string> { "vumble.ini" });
}

// A directory at the ini path makes Load throw with the read message. Save throws the same read
// message, which shows that it reads the existing file before writing, and Modified stays set.
TEST(TConfig, UnreadableFileRaisesFromLoadAndSave)
{
    TTempDir dir;
    TConfig config(dir.File("vumble"));
    std::filesystem::create_directory(config.IniFileName);
    const std::string text = config.IniFileName + " 파일을 읽을 수 없습니다: Is a directory";
    try {
        config.Load();
        ADD_FAILURE() << "loaded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    config.Modified = true;
    try {
        config.Save();
        ADD_FAILURE() << "saved";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    EXPECT_TRUE(config.Modified);
}

// A settings file the user made read-only (its owner may not write it; root too is kept from it) stays as it
// stands: the changes hold for the run, the log hears it once, and a file made writable again is saved.
TEST(TConfig, AFileMadeReadOnlyIsLeftAsItStandsAndSaidSoOnce)
{
    struct TCase {
        const char* Name;
        mode_t Mode;
        bool ThroughLink;
    };
    // Mode 0466 shows the check is on the owner's write bit, not on anyone's. The third case puts
    // the file behind a symlink, so the mode and inode checks apply to the link's target.
    const TCase cases[] = {
        { "ReadOnlyForAll", 0444, false },
        { "OthersMayWriteButNotTheOwner", 0466, false },
        { "TheFileALinkNames", 0400, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string program = dir.File("vumble");
        const std::string file = c.ThroughLink ? dir.File("elsewhere.ini") : program + ".ini";
        if (c.ThroughLink)
            std::filesystem::create_symlink(file, program + ".ini");
        const std::string oldText = "; mine\n[NET]\nProxyPort=1\n";
        WriteWholeFile(file, oldText);
        ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
        struct stat before { };
        // The inode taken here proves Save did not replace the file; the text comparison proves it
        // did not rewrite it.
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        TConfig config(program);
        std::vector<std::string> log;
        config.OnLog = [&log](const std::string& msg) { log.push_back(msg); };
        config.Load();
        config.ProxyPort = 2;
        config.ColorChanged = true;
        config.Modified = true;
        // There are two Saves with pending changes: the first must log, the second must stay
        // silent.
        config.Save();
        config.AutoClose = true;
        config.Save();

        struct stat after { };
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(ReadWholeFile(file), oldText);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ModeOf(file), c.Mode);
        EXPECT_EQ(config.ProxyPort, 2);
        EXPECT_TRUE(config.AutoClose);
        EXPECT_TRUE(config.Modified);
        EXPECT_TRUE(config.ColorChanged);
        // Exactly one message names the path as IniFileName holds it, even when that path is a
        // link.
        EXPECT_EQ(log,
            std::vector<std::string> { config.IniFileName
                + " 파일이 읽기 전용이라 바뀐 설정을 저장하지 않습니다. 바뀐 설정은 이번 실행에만 쓰입니다." });

        // Once the target is writable again, the next Save writes the changes kept in memory and
        // clears Modified. No second message is logged.
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        config.Save();
        EXPECT_FALSE(config.Modified);
        TConfig again(program);
        again.Load();
        EXPECT_EQ(again.ProxyPort, 2);
        EXPECT_TRUE(again.AutoClose);
        EXPECT_EQ(log.size(), 1u);
    }
}

// Each case checks one field after Load, then saves and reloads: whatever Load accepted must write
// and read back to the same fields.
TEST(TConfig, BadFilesLoadWithoutHarm)
{
    std::mt19937 random(7);
    std::string garbage;
    // A fixed seed keeps the 100000 random bytes the same on every run. They may hold newlines,
    // brackets and '=', yet the [NET] block between them must still parse.
    for (int i = 0; i < 100000; ++i)
        garbage += static_cast<char>(random() & 0xFF);
    // A 10 MiB value checks that a huge line is read whole and the key after it is still found.
    const std::string huge(10 * 1024 * 1024, 'x');

    struct Case {
        std::string name, text, field, expected;
    };
    // An unclosed "[OPTIONS" header starts no section, so AutoClose still falls under [NET] and is
    // ignored. A key without '=' keeps its default.
    for (const Case& c : std::vector<Case> {
             { "garbage", garbage + "\n[NET]\nProxyPort=8080\n" + garbage, "ProxyPort", "8080" },
             { "huge line", "[OPTIONS]\nDefaultFolderPath=" + huge + "\nAutoClose=1\n", "AutoClose", "true" },
             { "key without =", "[NET]\nUseProxy\nProxyPort=5\n", "UseProxy", "false" },
             { "unclosed section", "[NET]\nProxyPort=5\n[OPTIONS\nAutoClose=1\n", "AutoClose", "false" },
             { "empty", "", "ProxyPort", "0" },
         }) {
        TTempDir dir;
        TConfig config(dir.File("vumble"));
        WriteWholeFile(config.IniFileName, c.text);
        config.Load();
        EXPECT_EQ(Stored(config)[c.field], c.expected) << c.name;
        config.Save();
        TConfig again(dir.File("vumble"));
        again.Load();
        EXPECT_EQ(Stored(again), Stored(config)) << c.name;
    }
}

// Three readers spin on Get while the writer alternates two values of different lengths. Any read
// equal to neither counts as torn, so Get and Set must exchange whole strings.
TEST(TSharedText, ReadersSeeOnlyWholeValues)
{
    TSharedText text;
    const std::string a(4096, 'a');
    const std::string b(8192, 'b');
    text.Set(a);
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&]() {
            while (!stop) {
                const std::string seen = text.Get();
                if (seen != a && seen != b)
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
        text.Set(i % 2 ? a : b);
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(text.Empty());
    // Setting an empty string makes Empty true again.
    text.Set({});
    EXPECT_TRUE(text.Empty());
}
