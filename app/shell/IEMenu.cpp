/*
 * Adds and removes a browser context-menu entry for the current user. The entry is a registry key
 * whose default value names an HTML page in the program folder. The page's scripts take the
 * address under the cursor and start this program's executable with it. IEMenuScriptLines builds
 * the page and WriteIEMenuScript saves it; the two main-window actions ask first, then write or
 * delete the key and the page.
 */
#include "app/shell/IEMenu.h"

#include "platform/kernel/ProgramFile.h"
#include "platform/kernel/ReplaceFile.h"

#include "app/qt/Prompts.h"
#include "app/window/MainWnd.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "sites/SiteHosts.h"
#include "support/StrSub.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::literals;

const char* const IEMenuExtKey = "\\Software\\Microsoft\\Internet Explorer\\MenuExt\\VumbleDownloader로 저장(&Y)";
const char* const IEMenuScriptFolder = "IEMenu";
const char* const IEMenuScriptFile = "IEMenu/IEMenuExt.htm";

namespace {

// Written as the key's "Contexts" DWORD value.
constexpr DWORD MenuContexts = 51;

[[noreturn]] void ThrowErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::system_category(), what);
}

// An older script stays whole when writing fails.
void ReplaceFileBytes(const std::string& path, const std::string& bytes)
{
    // A nonzero result is an errno value, rethrown as a std::system_error that names the path.
    if (const int error = platform::ReplaceFileContents(path, bytes, 0644))
        ThrowErrno(error, path + " 파일을 저장할 수 없습니다"_cp);
}

} // namespace

std::vector<std::string> IEMenuScriptLines(const std::string& ProgramFile)
{
    // A quote inside the path would end the script's string early; doubled, it stays part of the path.
    const std::string path = ReplaceString(ProgramFile, "\"", "\"\"", false);
    // Escapes the host's dots so the script's regular expression matches them literally; example:
    // "a.b" becomes "a\.b".
    const std::string host = ReplaceString(SiteHosts::LinkRedirectorHost, ".", "\\.", false);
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
        R"(url = url.replace(/^http:\/\/)" + host + R"(\//,"http://");)",
        R"(</SCRIPT>)",
        R"(<SCRIPT language="VBScript" defer>)",
        R"(Dim WshShell)",
        R"(Set WshShell = CreateObject("WScript.Shell"))",
        R"(WshShell.Run Chr(34) & ")" + path + R"(" & Chr(34) & " " & Chr(34) & url & Chr(34), 1)",
        R"(</SCRIPT>)",
    };
}

void WriteIEMenuScript()
{
    std::string text;
    // The lines are joined with CR LF.
    for (const std::string& line : IEMenuScriptLines(ProgramFilePath()))
        text += line + "\r\n";
    const std::string folder = AppConfig->AppDir + IEMenuScriptFolder;
    std::error_code ec;
    // create_directories also makes any missing parents; an existing folder is left as it is.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            ThrowErrno(ec.value(), folder + " 폴더를 만들 수 없습니다"_cp);
    }
    ReplaceFileBytes(AppConfig->AppDir + IEMenuScriptFile, text);
}

void TMainWnd::ActionAddRegExecute()
{
    MessageBeep(MB_ICONEXCLAMATION);
    // Nothing changes unless the user answers OK.
    if (MessageDlg("IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가합니다.\r\n계속하시겠습니까?"_cp,
            TMsgDlgType::mtWarning, mbOKCancel)
        != mrOk)
        return;

    HKEY key = nullptr;
    // Creates or opens the key with full access; if that fails, nothing is written.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, platform::Utf8ToCodePage(IEMenuExtKey).c_str(), 0, nullptr,
            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS) {
        MessageBeep(MB_ICONHAND);
        MessageDlg("레지스트리에 접근할 수 없습니다."_cp, TMsgDlgType::mtInformation, mbOK);
        return;
    }
    try {
        const std::string script = AppConfig->AppDir + IEMenuScriptFile;
        const DWORD contexts = MenuContexts;
        // The default value is the script page's path; its size counts the terminating NUL, as
        // REG_SZ requires.
        if (RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                static_cast<DWORD>(script.size() + 1))
                != ERROR_SUCCESS
            || RegSetValueExA(key, "Contexts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&contexts), sizeof contexts)
                != ERROR_SUCCESS)
            throw std::runtime_error("레지스트리에 값을 쓸 수 없습니다."_cp);
        // The page is written after the key's values, so a failure here leaves those values
        // written and reports the error.
        WriteIEMenuScript();
    } catch (const std::exception& e) {
        // The key is closed on both paths before any message is shown.
        RegCloseKey(key);
        MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
        return;
    }
    RegCloseKey(key);

    MessageBeep(MB_ICONASTERISK);
    MessageDlg("IE 오른쪽 누르기 메뉴에 [VumbleDownloader로 저장]을 추가했습니다.\r\n"_cp
               "지울 때는 [IE 오른쪽 누르기 메뉴에서 지우기]를 누르십시오."_cp,
        TMsgDlgType::mtInformation, mbOK);
}

void TMainWnd::ActionDelRegExecute()
{
    MessageBeep(MB_ICONEXCLAMATION);
    if (MessageDlg("IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웁니다.\r\n계속하시겠습니까?"_cp,
            TMsgDlgType::mtWarning, mbOKCancel)
        != mrOk)
        return;

    RegDeleteKeyA(HKEY_CURRENT_USER, platform::Utf8ToCodePage(IEMenuExtKey).c_str());
    std::error_code ec;
    // The error_code overload keeps remove from throwing, so an absent page raises no error.
    std::filesystem::remove(AppConfig->AppDir + IEMenuScriptFile, ec);

    MessageBeep(MB_ICONASTERISK);
    MessageDlg(
        "IE 오른쪽 누르기 메뉴에서 [VumbleDownloader로 저장]을 지웠습니다."_cp, TMsgDlgType::mtInformation, mbOK);
}
