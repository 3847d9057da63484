/*
 * Exercises the registry emulation. It keeps HKEY_CURRENT_USER in a text hive file under the XDG
 * config home and reads HKEY_LOCAL_MACHINE from a hive found through the XDG config dirs. SetUp
 * points both variables into a per-test temporary directory, so no test touches real
 * configuration. Small helpers wrap the Win32-style calls. The tests then read the hive file
 * itself to check its format, permissions and recovery from damage, and they cover buffer-size
 * rules, access rights, deletion, code-page conversion and concurrent writers.
 */
#include "platform/registry/Registry.h"

#include "platform/text/CodePage.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A key path holding non-ASCII text, an ampersand and parentheses; the leading backslash is
// accepted and does not appear in the hive section name.
const char* const MenuKey = "\\Software\\Microsoft\\Internet Explorer\\MenuExt\\VumbleDownloader로 저장(&Y)";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.File("config").c_str(), 1);
        // A missing directory comes before system, so the machine hive must be looked up past
        // absent entries in the list.
        setenv("XDG_CONFIG_DIRS", (m_dir.File("nowhere") + ":" + m_dir.File("system")).c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CONFIG_DIRS");
        // Resets the system code page with the no-argument call, since one test switches it and
        // the change would otherwise carry into later tests.
        platform::SetSystemCodePage();
    }

    [[nodiscard]] std::string HivePath() const { return m_dir.File("config/VumbleDownloader/registry"); }
    void WriteMachineHive(const std::string& text) const
    {
        fs::create_directories(m_dir.Path() / "system/VumbleDownloader");
        WriteWholeFile(m_dir.File("system/VumbleDownloader/registry"), text);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; on
    // failure the test goes on with a null key.
    static HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition), ERROR_SUCCESS)
            << path;
        return key;
    }
    static LSTATUS Open(HKEY root, const char* path, REGSAM sam, HKEY& key)
    {
        key = nullptr;
        return RegOpenKeyExA(root, path, 0, sam, &key);
    }
    // The size counts the terminating null, so strings are stored the way Win32 callers normally
    // pass them.
    static LSTATUS SetString(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
    {
        return RegSetValueExA(
            key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    }
    static LSTATUS SetDword(HKEY key, const char* name, DWORD value)
    {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    // The value's bytes and type, read the two-call way: size first, then the data.
    static LSTATUS Query(HKEY key, const char* name, std::string& data, DWORD& type)
    {
        DWORD size = 0;
        type = REG_NONE;
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return status;
        // The 0x7f fill makes any byte the second call fails to write show up in the comparison.
        data.assign(size, '\x7f');
        const LSTATUS second
            = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        // The second call must report the same size as the first.
        EXPECT_EQ(size, data.size());
        return second;
    }

    TTempDir m_dir;
};

TEST_F(RegistryTest, CreatedKeyKeepsItsValuesInTheHiveFile)
{
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CURRENT_USER, MenuKey, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // A null name sets the key's default value, which the hive writes as @.
    ASSERT_EQ(SetString(key, nullptr, "/opt/vumble/IEMenu/IEMenuExt.htm"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Contexts", 51), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    const std::string hive = ReadWholeFile(HivePath());
    EXPECT_NE(hive.find("[Software\\Microsoft\\Internet Explorer\\MenuExt\\VumbleDownloader로 저장(&Y)]\n"
                        "@=\"/opt/vumble/IEMenu/IEMenuExt.htm\"\n"
                        "\"Contexts\"=dword:00000033\n"),
        std::string::npos)
        << hive;
    // The hive must grant others no access.
    EXPECT_EQ(fs::status(HivePath()).permissions() & fs::perms::others_all, fs::perms::none);

    key = Create(HKEY_CURRENT_USER, MenuKey, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    // Names compare ignoring case, and parents exist through their children.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "software\\MICROSOFT\\internet explorer\\menuext\\VUMBLEDOWNLOADER로 저장(&y)",
                  KEY_READ, key),
        ERROR_SUCCESS);
    std::string data;
    DWORD type = 0;
    // An empty name reads the same default value that was set with a null name, terminator
    // included.
    ASSERT_EQ(Query(key, "", data, type), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, std::string("/opt/vumble/IEMenu/IEMenuExt.htm") + std::string(1, '\0'));
    ASSERT_EQ(Query(key, "contexts", data, type), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, std::string("\x33\0\0\0", 4));
    EXPECT_EQ(Query(key, "Missing", data, type), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(key);

    // An intermediate key opens though only its descendant was created; a sibling that was never
    // created fails and leaves the handle null.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Microsoft", KEY_READ, key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Other", KEY_READ, key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, QueryFollowsTheBufferSizeRules)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
    ASSERT_EQ(SetString(key, "Name", "abcdef"), ERROR_SUCCESS);

    char buffer[16];
    // Three bytes cannot hold abcdef plus its terminator, so the call answers ERROR_MORE_DATA and
    // sets size to the 7 needed; with 16 bytes it succeeds and size stays 7.
    DWORD size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 7u);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(buffer, "abcdef");
    DWORD type = 0;
    // Asking only for the type with no data and no size succeeds, but a data buffer without a size
    // pointer is refused.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
        static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));

    // A string set without its terminator still reads back terminated.
    ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3), ERROR_SUCCESS);
    std::string data;
    ASSERT_EQ(Query(key, "Bare", data, type), ERROR_SUCCESS);
    // Three bytes set, four read back: the terminator is added on read.
    EXPECT_EQ(data, std::string("xyz\0", 4));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesOfEveryKindSurviveTheFile)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes; // as set
        std::string read; // as read back
    };
    // Quotes, backslashes and line breaks must be escaped and unescaped on their way through the
    // line-based hive; the case table also covers an empty string, zero-byte binary, embedded
    // nulls, and a name containing =, brackets and quotes.
    const std::string quoted = "C:\\path \"with\" quotes\\";
    const std::string lines = "one\r\ntwo";
    const Case cases[] = {
        { "Quoted", REG_SZ, quoted + '\0', quoted + '\0' },
        { "Lines", REG_SZ, lines + '\0', lines + '\0' },
        { "Empty", REG_SZ, std::string(1, '\0'), std::string(1, '\0') },
        { "Expand", REG_EXPAND_SZ, std::string("%HOME%/x\0", 9), std::string("%HOME%/x\0", 9) },
        { "Binary", REG_BINARY, std::string("\0\xff\x10", 3), std::string("\0\xff\x10", 3) },
        { "NoBytes", REG_BINARY, "", "" },
        { "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5) },
        { "Qword", REG_QWORD, std::string("\1\2\3\4\5\6\7\x08", 8), std::string("\1\2\3\4\5\6\7\x08", 8) },
        { "Dword", REG_DWORD, std::string("\xff\xff\xff\xff", 4), std::string("\xff\xff\xff\xff", 4) },
        { "=[odd] \"name\"", REG_SZ, std::string("v\0", 2), std::string("v\0", 2) },
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kinds");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                      static_cast<DWORD>(c.bytes.size())),
            ERROR_SUCCESS)
            << c.name;
    RegCloseKey(key);

    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Kinds", KEY_READ, key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        std::string data;
        DWORD type = 0;
        ASSERT_EQ(Query(key, c.name, data, type), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.read) << c.name;
    }
    RegCloseKey(key);

    // Rewriting a value replaces it instead of adding a second line.
    key = Create(HKEY_CURRENT_USER, "Software\\Kinds");
    // DWORD differs from Dword only in case, so it names the same value; the hive keeps the new
    // spelling and only one line.
    ASSERT_EQ(SetDword(key, "DWORD", 7), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string hive = ReadWholeFile(HivePath());
    EXPECT_EQ(hive.find("\"Dword\""), std::string::npos);
    EXPECT_NE(hive.find("\"DWORD\"=dword:00000007"), std::string::npos);
}

TEST_F(RegistryTest, BadCallsAreRefused)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
    const DWORD one = 1;
    // A REG_DWORD of two bytes is refused, as are line feeds in value and key names and a key name
    // of 256 characters.
    EXPECT_EQ(RegSetValueExA(key, "Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 2),
        static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetString(key, "bad\nname", "x"), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    RegCloseKey(key);

    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\bad\nkey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr),
        static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));

    // A read-only handle cannot write; a closed or made-up handle is no handle.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Test", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "Name", "x"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueA(key, "Name"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close of the same handle, and any call using it afterwards, gives
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    DWORD size = 0;
    EXPECT_EQ(
        RegQueryValueExA(key, "Name", nullptr, nullptr, nullptr, &size), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    // Closing a predefined root handle succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeletingKeysAndValues)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Parent\\Child");
    ASSERT_EQ(SetString(key, "Name", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Name"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Name"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(SetString(key, "Name", "x"), ERROR_SUCCESS);

    // A key that still has a subkey cannot be deleted; deleting the leaf works once and then
    // reports not found.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parent"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parent\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Parent\\Child"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

    // The handle outlives its key: reads find nothing, writes report the deletion.
    std::string data;
    DWORD type = 0;
    EXPECT_EQ(Query(key, "Name", data, type), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(SetString(key, "Name", "y"), static_cast<LSTATUS>(ERROR_KEY_DELETED));
    RegCloseKey(key);

    // The parent survives its child's deletion.
    HKEY parent = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Parent", KEY_READ, parent), ERROR_SUCCESS);
    RegCloseKey(parent);
    EXPECT_EQ(
        Open(HKEY_CURRENT_USER, "Software\\Parent\\Child", KEY_READ, key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    // The empty path names the root itself, whose deletion is refused.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
}

TEST_F(RegistryTest, LocalMachineIsReadOnlyAndAbsentWithoutItsFile)
{
    HKEY key = nullptr;
    // With no machine hive file, even the root of HKEY_LOCAL_MACHINE is missing.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", KEY_READ, key),
        static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "", KEY_READ, key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

    // The machine hive may use CRLF line endings.
    WriteMachineHive("[Software\\Microsoft\\Internet Explorer]\r\n\"Version\"=\"9.0.8112.16421\"\r\n"
                     "\"Build\"=dword:00001fb0\r\n");
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", KEY_READ, key), ERROR_SUCCESS);
    std::string data;
    DWORD type = 0;
    ASSERT_EQ(Query(key, "version", data, type), ERROR_SUCCESS);
    // Fifteen bytes: the fourteen characters of the version plus its terminator.
    EXPECT_EQ(data, std::string("9.0.8112.16421", 15));
    EXPECT_EQ(SetString(key, "version", "10"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    RegCloseKey(key);

    // Write access to the machine hive is refused when a key is opened or created. Creating with
    // only KEY_READ gives not found rather than making the key.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", KEY_WRITE, key),
        static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
        static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer"),
        static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    // Nothing here may create the user hive as a side effect.
    EXPECT_FALSE(fs::exists(HivePath()));
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestIsRead)
{
    fs::create_directories(fs::path(HivePath()).parent_path());
    // Damage cases: a value before any section, a dword with too few digits, bad hex, an
    // unterminated string, a line that is neither section nor value, and a section header missing
    // its bracket whose values are dropped with it; the second Good section merges into the first,
    // so F is found.
    WriteWholeFile(HivePath(),
        "\"Orphan\"=\"before any key\"\n"
        "[Software\\Good]\n"
        "\"A\"=\"kept\"\n"
        "\"B\"=dword:12\n"
        "\"C\"=hex:zz\n"
        "\"D\"=\"unterminated\n"
        "garbage line\n"
        "[Software\\Broken\n"
        "\"E\"=\"lost with its broken key\"\n"
        "[Software\\Good]\n"
        "\"F\"=dword:0000000a\n");
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Good", KEY_ALL_ACCESS, key), ERROR_SUCCESS);
    std::string data;
    DWORD type = 0;
    EXPECT_EQ(Query(key, "A", data, type), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "F", data, type), ERROR_SUCCESS);
    for (const char* lost : { "B", "C", "D", "E", "Orphan" })
        EXPECT_EQ(Query(key, lost, data, type), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) << lost;

    // Writing after a damaged read keeps what was read.
    ASSERT_EQ(SetString(key, "G", "new"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Good", KEY_READ, key), ERROR_SUCCESS);
    // Rewriting the file after the damaged read keeps A and F alongside the new G.
    for (const char* kept : { "A", "F", "G" })
        EXPECT_EQ(Query(key, kept, data, type), ERROR_SUCCESS) << kept;
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesAndTextsCrossTheSystemCodePage)
{
    // With CP949 set, names and texts passed to the A functions are taken as CP949 and converted.
    platform::SetSystemCodePage("CP949");
    const std::string key949 = platform::Utf8ToCodePage(MenuKey);
    const std::string text949 = platform::Utf8ToCodePage("저장");
    // The conversion must actually change the bytes, or the test would prove nothing.
    ASSERT_NE(key949, MenuKey);
    HKEY key = Create(HKEY_CURRENT_USER, key949.c_str());
    ASSERT_EQ(SetString(key, nullptr, text949), ERROR_SUCCESS);
    RegCloseKey(key);
    // The hive stores the key name and the text as UTF-8 whatever code page the caller used.
    EXPECT_NE(ReadWholeFile(HivePath()).find("VumbleDownloader로 저장(&Y)]\n@=\"저장\""), std::string::npos);

    // Back in UTF-8 the same key opens by its UTF-8 name, and the value reads as UTF-8.
    platform::SetSystemCodePage("UTF-8");
    ASSERT_EQ(Open(HKEY_CURRENT_USER, MenuKey, KEY_READ, key), ERROR_SUCCESS);
    std::string data;
    DWORD type = 0;
    ASSERT_EQ(Query(key, "", data, type), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("저장") + '\0');
    RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // Four threads each write 25 values into their own key, all sharing one hive file; every value
    // must be there afterwards.
    constexpr int Threads = 4, PerThread = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i) {
                HKEY key = nullptr;
                const std::string path = "Software\\Writer" + std::to_string(t);
                if (RegCreateKeyExA(
                        HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                    != ERROR_SUCCESS)
                    continue;
                SetDword(key, ("V" + std::to_string(i)).c_str(), static_cast<DWORD>(i));
                RegCloseKey(key);
            }
        });
    for (auto& w : writers)
        w.join();

    for (int t = 0; t < Threads; ++t) {
        HKEY key = nullptr;
        ASSERT_EQ(
            Open(HKEY_CURRENT_USER, ("Software\\Writer" + std::to_string(t)).c_str(), KEY_READ, key), ERROR_SUCCESS);
        for (int i = 0; i < PerThread; ++i) {
            DWORD value = 0, size = 4;
            EXPECT_EQ(RegQueryValueExA(key, ("V" + std::to_string(i)).c_str(), nullptr, nullptr,
                          reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
                << t << "/" << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
        RegCloseKey(key);
    }
    // No file with .tmp in its name may remain in the hive directory once the writers are done.
    for (const auto& entry : fs::directory_iterator(fs::path(HivePath()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
