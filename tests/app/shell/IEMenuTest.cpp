// The browser's context-menu entry: its registry key and values, the script page byte for byte, the
// questions and beeps, the failures, and the offer on the first run.

#include "app/shell/IEMenu.h"
#include "app/window/Globals.h"
#include "platform/kernel/EndSignalsTestSeam.h"
#include "platform/registry/Registry.h"
#include "queue/UQueue.h"
#include "tests/app/shell/ShellTestWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// The four expected texts are compared whole, so any change to the wording the add and delete
// actions show must be made here too; the lines are joined by CRLF, as the prompts receive them.
const std::string AddQuestion = "IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가합니다.\r\n계속하시겠습니까?";
const std::string Added = "IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가했습니다.\r\n"
                          "지울 때는 [IE 오른쪽 누르기 메뉴에서 지우기]를 누르십시오.";
const std::string DeleteQuestion
    = "IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웁니다.\r\n계속하시겠습니까?";
const std::string Deleted = "IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웠습니다.";

// The 33 lines the script page must hold, with `program` pasted unescaped into the Run line; it
// serves both to check IEMenuScriptLines directly and, joined with CRLF, to check the file the add
// action writes.
std::vector<std::string> ExpectedLines(const std::string& program)
{
    // Raw strings keep the regex backslashes and the double quotes exactly as the page needs them.
    // Since `program` is not escaped here, only paths without a quote can be compared against this
    // list.
    return {
        R"(<SCRIPT LANGUAGE="JavaScript" defer>)",
        R"(var wnd = external.menuArguments;)",
        R"(var doc = wnd.document;)",
        R"(var evt = wnd.event;)",
        R"(var elm = doc.elementFromPoint(evt.clientX, evt.clientY);)",
        R"(var act = doc.activeElement;)",
        R"(var txt = doc.selection.createRange().text)",
        R"(var loc = wnd.location;)",
        R"(var url = loc.href;)",
        R"(while (elm.parentElement) {)",
        R"(  if (act.tagName=="A") {)",
        R"(    if(act.href.match(/^http/)) {)",
        R"(      url = act.href;)",
        R"(    })",
        R"(    break;)",
        R"(  })",
        R"(  else if (doc.selection) {)",
        R"(    if (txt.match(/[\w-]\.[a-z]{2}/)) {)",
        R"(      url = txt.replace(/\s/g,"");)",
        R"(      url = url.replace(/^(h|)ttp:\/\//,"");)",
        R"(      url = "http://"+url;)",
        R"(    })",
        R"(    break;)",
        R"(  })",
        R"(  elm = elm.parentElement;)",
        R"(})",
        R"(url = url.replace(/^http:\/\/ime\.nu\//,"http://");)",
        R"(</SCRIPT>)",
        R"(<SCRIPT language="VBScript" defer>)",
        R"(Dim WshShell)",
        R"(Set WshShell = CreateObject("WScript.Shell"))",
        R"(WshShell.Run Chr(34) & ")" + program + R"(" & Chr(34) & " " & Chr(34) & url & Chr(34), 1)",
        R"(</SCRIPT>)",
    };
}

// The path with Korean letters shows that non-ASCII bytes of the program path reach the script
// unchanged.
TEST(IEMenuScriptTest, ThirtyThreeLinesWithTheProgramInLine32)
{
    const auto lines = IEMenuScriptLines("/opt/비디오/vumble");
    EXPECT_EQ(lines, ExpectedLines("/opt/비디오/vumble"));
    // 33 lines are the 28 of the JavaScript block and the 5 of the VBScript block; the program
    // sits in the Run line at index 31, the 32nd line.
    EXPECT_EQ(lines.size(), 33u);
    // A quote in the path stays part of the path in the script's string.
    EXPECT_EQ(IEMenuScriptLines("/opt/a\"b/vumble")[31],
        R"(WshShell.Run Chr(34) & "/opt/a""b/vumble" & Chr(34) & " " & Chr(34) & url & Chr(34), 1)");
}

// Both the constructor and the destructor delete the entry's key, so each test starts and ends
// without it; a failed delete of an absent key is ignored.
class IEMenuTest : public TShellTest {
protected:
    IEMenuTest() { RegDeleteKeyA(HKEY_CURRENT_USER, IEMenuExtKey); }
    ~IEMenuTest() override { RegDeleteKeyA(HKEY_CURRENT_USER, IEMenuExtKey); }

    // The page's expected place in the program folder, which is also the exact text the key's
    // default value must hold.
    [[nodiscard]] std::string Script() const { return Dir() + "IEMenu/IEMenuExt.htm"; }
    // The file's expected bytes: every line followed by CRLF, with the program taken from the
    // resolved /proc/self/exe link, that is, the running executable.
    static std::string ScriptText()
    {
        std::string text;
        for (const std::string& line : ExpectedLines(fs::read_symlink("/proc/self/exe").string()))
            text += line + "\r\n";
        return text;
    }

    // The key's two values, or false when the key does not open.
    static bool ReadKey(std::string& script, DWORD& scriptType, DWORD& contexts, DWORD& contextsType)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, IEMenuExtKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        // The default value is read as raw bytes into a fixed 4096-byte buffer.
        char buffer[4096];
        DWORD size = sizeof buffer;
        EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &scriptType, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
        // For a REG_SZ value the returned size counts the terminating NUL, so one byte is dropped;
        // a size of 0 gives an empty string.
        script.assign(buffer, size ? size - 1 : 0);
        // The size must be reset here, because the previous query overwrote it with the string's
        // length.
        size = sizeof contexts;
        EXPECT_EQ(RegQueryValueExA(key, "Contexts", nullptr, &contextsType, reinterpret_cast<BYTE*>(&contexts), &size),
            ERROR_SUCCESS);
        RegCloseKey(key);
        return true;
    }
};

// Two rounds show that a second add rewrites the key and the file even when both already exist.
TEST_F(IEMenuTest, AddingWritesTheKeyAndTheScriptEachTime)
{
    TMainWnd& w = Create();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TestPrompts().Reset();
        // One OK for the question, one for the notice that follows it.
        TestPrompts().Answers = { mrOk, mrOk };
        w.ActionAddReg->trigger();

        // The question comes with the exclamation beep, the notice with the asterisk beep.
        EXPECT_EQ(TestPrompts().Beeps(), (std::vector<uint32_t> { MB_ICONEXCLAMATION, MB_ICONASTERISK }));
        ASSERT_EQ(TestPrompts().Messages(), (std::vector<std::string> { AddQuestion, Added }));
        // A beep is recorded before each box, so indexes 1 and 3 are the question and the notice.
        EXPECT_EQ(TestPrompts().Calls[1].DlgType, TMsgDlgType::mtWarning);
        EXPECT_EQ(TestPrompts().Calls[1].Buttons, mbOKCancel);
        EXPECT_EQ(TestPrompts().Calls[3].DlgType, TMsgDlgType::mtInformation);

        std::string script;
        DWORD scriptType = 0, contexts = 0, contextsType = 0;
        ASSERT_TRUE(ReadKey(script, scriptType, contexts, contextsType));
        EXPECT_EQ(script, Script());
        EXPECT_EQ(scriptType, static_cast<DWORD>(REG_SZ));
        // The exact Contexts value the add action writes, stored as a DWORD.
        EXPECT_EQ(contexts, 51u);
        EXPECT_EQ(contextsType, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(ReadWholeFile(Script()), ScriptText());
        // Spoiling the file lets round two prove that an existing script is rewritten rather than
        // left as it is.
        WriteWholeFile(Script(), "an older script");
    }
    // One key, however often it was added.
    const std::string hive = ReadWholeFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/VumbleDownloader/registry");
    EXPECT_EQ(hive.find("MenuExt\\VumbleDownloader로 저장(&Y)]"), hive.rfind("MenuExt\\VumbleDownloader로 저장(&Y)]"));
}

TEST_F(IEMenuTest, AnythingButOkChangesNothing)
{
    TMainWnd& w = Create();
    for (const int answer : { mrCancel, mrNo }) {
        TestPrompts().Reset();
        // A single answer is enough, since no notice follows a refusal.
        TestPrompts().Answers = { answer };
        w.ActionAddReg->trigger();
        EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { AddQuestion });
        EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONEXCLAMATION });
    }
    std::string script;
    DWORD t1 = 0, contexts = 0, t2 = 0;
    EXPECT_FALSE(ReadKey(script, t1, contexts, t2));
    // Refusing stops the action before the folder is even made.
    EXPECT_FALSE(fs::exists(Dir() + "IEMenu"));

    // After a real add, cancelling the delete question must leave both the key and the script in
    // place.
    TestPrompts().Reset();
    TestPrompts().Answers = { mrOk, mrOk };
    w.ActionAddReg->trigger();
    TestPrompts().Reset();
    TestPrompts().Answers = { mrCancel };
    w.ActionDelReg->trigger();
    EXPECT_TRUE(ReadKey(script, t1, contexts, t2));
    EXPECT_TRUE(fs::exists(Script()));
}

TEST_F(IEMenuTest, ARegistryThatCannotBeReachedIsSaidSo)
{
    TMainWnd& w = Create();
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    WriteWholeFile(Dir() + "not-a-folder", "");
    // Pointing the config home at a plain file makes the registry store impossible to open. It is
    // restored right after the trigger, so that ReadKey and the fixture's cleanup use the real
    // store again.
    setenv("XDG_CONFIG_HOME", (Dir() + "not-a-folder").c_str(), 1);
    TestPrompts().Answers = { mrOk, mrOk };
    w.ActionAddReg->trigger();
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    // The hand beep goes with the error box about the registry.
    EXPECT_EQ(TestPrompts().Beeps(), (std::vector<uint32_t> { MB_ICONEXCLAMATION, MB_ICONHAND }));
    EXPECT_EQ(TestPrompts().Messages(), (std::vector<std::string> { AddQuestion, "레지스트리에 접근할 수 없습니다." }));
    // The registry failure ends the action before any folder is made.
    EXPECT_FALSE(fs::exists(Dir() + "IEMenu"));
}

TEST_F(IEMenuTest, AScriptThatCannotBeWrittenEndsWithAnErrorBox)
{
    struct TCase {
        const char* Name;
        std::function<void()> Block; // what stands where the folder or the script should go
        std::string Message;
    };
    // The two blocks are a file where the folder goes and a folder where the script goes. The
    // expected message is the path followed by the system's error text.
    const TCase cases[] = {
        { "FileForTheFolder", [&] { WriteWholeFile(Dir() + "IEMenu", "a file where the folder should be"); },
            Dir() + "IEMenu 폴더를 만들 수 없습니다: Not a directory" },
        { "FolderForTheScript", [&] { fs::create_directories(Script()); },
            Script() + " 파일을 저장할 수 없습니다: Is a directory" },
    };
    TMainWnd& w = Create();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the folder removes the previous case's block, so each case meets only its own.
        fs::remove_all(Dir() + "IEMenu");
        c.Block();
        TestPrompts().Reset();
        TestPrompts().Answers = { mrOk, mrOk };
        w.ActionAddReg->trigger();

        // The question and the error box, and nothing after them.
        ASSERT_EQ(TestPrompts().Messages().size(), 2u);
        EXPECT_EQ(TestPrompts().Calls.back().DlgType, TMsgDlgType::mtError);
        // The name and the system's reason, in the program's language.
        EXPECT_EQ(TestPrompts().Messages()[1], c.Message);
        // Unlike the registry failure, this error box adds no beep of its own.
        EXPECT_EQ(TestPrompts().Beeps(), std::vector<uint32_t> { MB_ICONEXCLAMATION });
        // The key was written before the script.
        std::string script;
        DWORD t1 = 0, contexts = 0, t2 = 0;
        EXPECT_TRUE(ReadKey(script, t1, contexts, t2));
    }
}

// Adding once, then deleting twice, shows that deleting an entry already gone reports the same
// texts and beeps again.
TEST_F(IEMenuTest, DeletingRemovesKeyAndScriptButNotTheFolder)
{
    TMainWnd& w = Create();
    TestPrompts().Answers = { mrOk, mrOk };
    w.ActionAddReg->trigger();
    ASSERT_TRUE(fs::exists(Script()));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TestPrompts().Reset();
        TestPrompts().Answers = { mrOk, mrOk };
        w.ActionDelReg->trigger();
        EXPECT_EQ(TestPrompts().Beeps(), (std::vector<uint32_t> { MB_ICONEXCLAMATION, MB_ICONASTERISK }));
        EXPECT_EQ(TestPrompts().Messages(), (std::vector<std::string> { DeleteQuestion, Deleted }));
        std::string script;
        DWORD t1 = 0, contexts = 0, t2 = 0;
        EXPECT_FALSE(ReadKey(script, t1, contexts, t2));
        EXPECT_FALSE(fs::exists(Script()));
        // Only the script file goes; the folder made by the add stays.
        EXPECT_TRUE(fs::is_directory(Dir() + "IEMenu"));
    }
    // The parent key of the entry survives: only the entry's own key is removed.
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\MenuExt", 0, KEY_READ, &parent),
        ERROR_SUCCESS);
    RegCloseKey(parent);
}

TEST_F(IEMenuTest, TheFirstRunOffersTheEntryAfterTheStartUpAddress)
{
    // The start-up address is set before the window exists. The hook, running while the question
    // is open, records whether that address is already in the queue, so the offer must come after
    // queuing.
    StartupURLs = { "http://www.youtube.com/watch?v=firstrun001" };
    bool queuedFirst = false;
    TestPrompts().WhileOpen = [&](const TScriptedPrompts::TCall& call) {
        if (call.Text == AddQuestion)
            queuedFirst = QueueList && QueueList->FindByID("firstrun001");
    };
    // No settings file: what it would say comes from the settings object the window finds, so that nothing
    // leaves this machine.
    fs::remove(IniFile());
    // The settings object is built by hand, because Create would write the settings file whose
    // absence makes this a first run.
    delete AppConfig;
    AppConfig = new TConfig(Dir() + "vumble");
    AppConfig->UseProxy = true;
    AppConfig->ProxyServer = "127.0.0.1";
    AppConfig->ProxyPort = m_server.Port();
    AppConfig->UpdateCheck = false;
    // The window before may have ended the program: this one starts before any end.
    platform::test_seam::ForgetProgramEnd();
    m_window = std::make_unique<TMainWnd>();
    // Clearing the address keeps later windows from queuing it again.
    StartupURLs.clear();
    EXPECT_EQ(TestPrompts().Messages(), std::vector<std::string> { AddQuestion });
    EXPECT_TRUE(queuedFirst);

    // With a settings file there is no offer.
    Destroy();
    TestPrompts().Reset();
    // Create writes a settings file, so this window sees no first run and makes no offer.
    Create();
    EXPECT_TRUE(TestPrompts().Messages().empty());
}

} // namespace
