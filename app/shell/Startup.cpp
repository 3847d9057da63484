#include "app/shell/Startup.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/shell/KvTrayIcon.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "platform/instance/InstanceConnection.h"
#include "platform/instance/InstanceWindow.h"
#include "platform/kernel/EndSignals.h"
#include "platform/kernel/ProgramFile.h"
#include "platform/regex/RegExp.h"
#include "platform/text/CodePage.h"
#include "sites/SiteHosts.h"
#include "support/StrSub.h"
#include "support/USynchro.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

std::string InstanceName;
HWND FoundMainWnd = nullptr;
std::unique_ptr<platform::TInstanceWindow> ApplicationWindow;
const char* const NoDisplayText = "VumbleDownloader를 시작할 수 없습니다: 창을 열 화면이 없거나 화면에 연결하지 "
                                  "못했습니다.\r\nX11이나 Wayland 화면에서 실행하십시오(DISPLAY 또는 WAYLAND_DISPLAY).";
const char* const PlatformFailedText = "VumbleDownloader를 시작할 수 없습니다: Qt가 창을 열 플랫폼을 만들지 "
                                       "못했습니다. 화면에 연결할 수 없거나 Qt의 플랫폼 플러그인 또는 그것이 쓰는 "
                                       "라이브러리가 없기 때문입니다. Qt의 메시지:";
const char* const HandOverFailedText = "이미 실행 중인 VumbleDownloader가 응답하지 않아 다음 명령줄을 넘기지 "
                                       "못했습니다. 잠시 뒤에 다시 시도하십시오.";
const char* const NoVideoAddressText = "VumbleDownloader가 받아들이는 동영상 주소가 명령줄에 없어 시작하지 "
                                       "않습니다. 받아들이지 않은 인수:";
const std::array<const char*, 4> VideoAddressForms = {
    "http://www.youtube.com/watch?v=<동영상 ID 11자>",
    "http://www.youtube.com/v/<동영상 ID>",
    "http://www.nicovideo.jp/watch?v=<동영상 ID>",
    "http://www.nicovideo.jp/watch/<동영상 ID>",
};

namespace {

// How much of a parameter too long to look at a message shows: enough to tell an address by.
constexpr size_t ShownParamBytes = 60;

QtMessageHandler s_qtMessageHandler = nullptr;

// While the application object is made: Qt ends with a fatal message (and an abort, with a core file) when its
// platform cannot be made: a display that cannot be reached, a platform plugin or a library it needs missing.
void EndWithoutPlatform(QtMsgType Type, const QMessageLogContext& Context, const QString& Msg)
{
    if (Type != QtFatalMsg) {
        if (s_qtMessageHandler)
            s_qtMessageHandler(Type, Context, Msg);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Msg)));
        return;
    }
    // Qt's own text tells which.
    WriteToStandardError(platform::Utf8ToCodePage(PlatformFailedText) + "\r\n" + FromQString(Msg));
    // Qt is half made: nothing of it may run any more.
    std::_Exit(1);
}

// Whether anything names a display, or the platform Qt is to use.
bool DisplayNamed()
{
    for (const char* name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The callbacks of the windows' walk: each looks at one window and says whether the walk goes on.
bool FindMainWndProc(const platform::TWindowInfo& Wnd)
{
    if (!IsWindowClass(Wnd, "TMainWnd"))
        return true;
    FoundMainWnd = Wnd.Wnd;
    return false;
}

bool ActivateTrayIconProc(platform::TInstanceConnection& Connection, const platform::TWindowInfo& Wnd)
{
    if (!IsWindowText(Wnd, TKvTrayIcon::WindowText) || !IsWindowClass(Wnd, TKvTrayIcon::WindowClass))
        return true;
    // Exactly what the icon gets when the user lets go of the left button on it: the window comes back.
    Connection.SendMessage(Wnd.Wnd, TrayCallbackMessage, reinterpret_cast<WPARAM>(Wnd.Wnd), WM_LBUTTONUP);
    return false;
}

// This process runs as the instance: its GUI, then the application window a second start looks for.
TStartupResult BecomeInstance(const std::function<void()>& MakeGui)
{
    if (MakeGui)
        MakeGui();
    if (!ApplicationWindow) {
        ApplicationWindow = std::make_unique<platform::TInstanceWindow>("VumbleDownloader");
        ApplicationWindow->SetProp(InstanceName, InstancePropValue);
    }
    // An instance whose end has begun would only drop what it is handed; the end may have begun while the GUI
    // was made.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        platform::AddProgramEndHook(StopTakingHandOvers);
    }
    if (platform::ProgramEndBegun())
        StopTakingHandOvers();
    return TStartupResult::RunAsInstance;
}

// What a message about parameters not taken ends with: the forms taken when a word was no video address, and the
// limit when a parameter was too long to look at.
std::string NotTakenReasons(bool AnyWord, bool AnyTooLong)
{
    std::string text;
    if (AnyWord) {
        text += "\r\n" + platform::Utf8ToCodePage("받아들이는 주소는 http://로 시작하는 동영상 페이지 주소입니다:");
        for (const char* form : VideoAddressForms)
            text += "\r\n  " + platform::Utf8ToCodePage(form);
        text += "\r\n"
            + platform::Utf8ToCodePage("https://로 시작하는 주소나 youtu.be 같은 짧은 주소는 받아들이지 않습니다.");
    }
    if (AnyTooLong)
        text += "\r\n" + GroupedDigits(MaxStartupParamLength)
            + platform::Utf8ToCodePage("바이트보다 긴 인수는 받아들이지 않습니다.");
    return text;
}

std::string ParamLines(const std::vector<std::string>& Params)
{
    std::string text;
    for (const std::string& param : Params)
        text += "\r\n  " + param;
    return text;
}

// Parameters meant as addresses, none of them one: the user is told which were not taken and which are.
// NotTaken holds the candidates and the parameters too long to look at (shortened), in command-line order.
void SayNoVideoAddress(const std::vector<std::string>& NotTaken, bool AnyTooLong)
{
    WriteToStandardError(
        platform::Utf8ToCodePage(NoVideoAddressText) + ParamLines(NotTaken) + NotTakenReasons(true, AnyTooLong));
}

// A start that goes on without some of its parameters (words that are no video address, parameters too long to
// look at): otherwise nothing would say why an address given is not downloaded.
void SayNotTaken(const std::vector<std::string>& NotTaken, bool AnyWord, bool AnyTooLong)
{
    const std::string header = AnyWord
        ? platform::Utf8ToCodePage("VumbleDownloader가 동영상 주소로 받아들이지 않은 인수:")
        : platform::Utf8ToCodePage("VumbleDownloader는 ") + GroupedDigits(MaxStartupParamLength)
            + platform::Utf8ToCodePage("바이트보다 긴 인수를 받아들이지 않습니다. 받아들이지 않은 인수:");
    WriteToStandardError(header + ParamLines(NotTaken) + NotTakenReasons(AnyWord, AnyWord && AnyTooLong));
}

// The hand-over's lines (each with its line end) in parts of at most Limit bytes, in order, each a whole number
// of lines; no lines make one empty part.
std::vector<std::string> HandOverParts(const std::vector<std::string>& Lines, size_t Limit)
{
    std::vector<std::string> parts(1);
    for (const std::string& line : Lines) {
        if (!parts.back().empty() && parts.back().size() + line.size() > Limit)
            parts.emplace_back();
        parts.back() += line;
    }
    return parts;
}

// Hands the command line to the running instance's main window, in as many parts as it takes, and brings the
// window forward; false when no instance window answers yet or a part could not be delivered.
bool HandOver(bool HasParams, const std::vector<std::string>& Parts, bool Activate)
{
    FoundMainWnd = nullptr;
    const auto connection = platform::TInstanceConnection::FindWindowWithProp(InstanceName, InstancePropValue);
    if (!connection)
        return false;
    std::vector<platform::TWindowInfo> windows;
    if (!connection->EnumThreadWindows(windows))
        return false;
    for (const platform::TWindowInfo& w : windows)
        if (!FindMainWndProc(w))
            break;
    if (!FoundMainWnd)
        return false;

    if (HasParams) {
        for (const std::string& part : Parts) {
            std::string buffer = part;
            buffer.push_back('\0');
            COPYDATASTRUCT cds { 0, static_cast<DWORD>(buffer.size()), buffer.data() };
            if (!connection->SendMessage(
                    FoundMainWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(FoundMainWnd), reinterpret_cast<LPARAM>(&cds)))
                return false;
        }
    }
    if (Activate) {
        if (connection->EnumThreadWindows(windows))
            for (const platform::TWindowInfo& w : windows)
                if (!ActivateTrayIconProc(*connection, w))
                    break;
        connection->SetForegroundWindow(FoundMainWnd);
    }
    return true;
}

} // namespace

std::string InstanceNameOf(const std::string& ProgramFile)
{
    const size_t slash = ProgramFile.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : ProgramFile.substr(0, slash);
    return ReplaceString(folder, "/", "-", false);
}

bool IsWindowClass(const platform::TWindowInfo& Wnd, const std::string& ClassName)
{
    return Wnd.ClassName == ClassName;
}

bool IsWindowText(const platform::TWindowInfo& Wnd, const std::string& Text)
{
    return Wnd.Text == Text;
}

bool CreateInstanceMutex()
{
    // This process is the running instance already.
    if (InstanceMutex)
        return true;
    auto mutex = std::make_unique<THogeMutex>(false, InstanceName.c_str());
    if (mutex->LastError == ERROR_SUCCESS) {
        InstanceMutex = std::move(mutex);
        return true;
    }
    // A mutex that cannot be made at all (no private runtime folder) proves no other instance: this one runs,
    // without the guard, rather than ending without a word.
    return !mutex->Handle;
}

TStartupResult OnStartup(const std::vector<std::string>& Params, const std::function<void()>& MakeGui)
{
    InstanceName = InstanceNameOf(ProgramFilePath());
    StartupURLs.clear();
    FoundMainWnd = nullptr;

    std::vector<std::string> StartupCandidates;
    // What a message names as not taken, in command-line order: the candidates that are no video address, and
    // the parameters too long to look at, shortened. Taken candidates are struck out once they are known.
    std::vector<std::optional<std::string>> NotTaken;
    std::vector<size_t> CandidateAt;
    size_t TooLong = 0;
    bool Activate = true;
    std::vector<std::string> HandOverLines;
    for (const std::string& p : Params) {
        if (p.size() > MaxStartupParamLength) {
            ++TooLong;
            NotTaken.emplace_back(ShortenedText(p, ShownParamBytes));
            continue;
        }
        if (!MatchStrAt("-", p, 1)) {
            StartupCandidates.push_back(p);
            CandidateAt.push_back(NotTaken.size());
            NotTaken.emplace_back(p);
        }
        if (p == "-h")
            Activate = false;
        else
            HandOverLines.push_back(p + "\r\n");
    }

    // Every candidate that is a video address: the instance queues them all, in order.
    if (!StartupCandidates.empty()) {
        TRegExp StartupRegExp;
        StartupRegExp.IgnoreCase = true;
        for (size_t i = 0; i < StartupCandidates.size(); ++i) {
            const std::string& candidate = StartupCandidates[i];
            try {
                const std::string text = platform::CodePageToUtf8(candidate);
                for (const std::string& pattern : VideoURLPatterns) {
                    StartupRegExp.Pattern = pattern;
                    if (StartupRegExp.Test(text)) {
                        StartupURLs.push_back(candidate);
                        NotTaken[CandidateAt[i]].reset();
                        break;
                    }
                }
            } catch (const std::exception& e) {
                ShowMessage(std::string(e.what()) + "\r\nERROR(OnStartup)\r" + candidate + "\r\n"
                    + platform::Utf8ToCodePage(StartupRegExp.Pattern));
            }
        }
    }
    std::vector<std::string> notTaken;
    for (const std::optional<std::string>& p : NotTaken)
        if (p)
            notTaken.push_back(*p);
    if (!StartupCandidates.empty() && StartupURLs.empty()) {
        SayNoVideoAddress(notTaken, TooLong > 0);
        return TStartupResult::NoVideoAddress;
    }
    if (!notTaken.empty())
        SayNotTaken(notTaken, notTaken.size() > TooLong, TooLong > 0);

    if (CreateInstanceMutex())
        return BecomeInstance(MakeGui);

    // Another instance holds the mutex. It may still be making its windows (several starts at one instant: a
    // browser opening links) or be ending, when it takes nothing more; its answer is waited for, and a start
    // that gets the mutex meanwhile runs as the instance, so that no address is lost without a word.
    const std::vector<std::string> parts = HandOverParts(HandOverLines, platform::TInstanceConnection::MaxCopyData - 1);
    const auto deadline = std::chrono::steady_clock::now() + HandOverWaitTime;
    for (;;) {
        if (HandOver(!Params.empty(), parts, Activate))
            return TStartupResult::HandedOver;
        if (CreateInstanceMutex())
            return BecomeInstance(MakeGui);
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string notHanded;
    for (const std::string& line : HandOverLines)
        notHanded += line;
    notHanded = WithoutFinalLineEnds(notHanded);
    WriteToStandardError(
        platform::Utf8ToCodePage(HandOverFailedText) + (notHanded.empty() ? std::string() : "\r\n" + notHanded));
    return TStartupResult::HandOverFailed;
}

int StartupExitStatus(TStartupResult Result)
{
    switch (Result) {
    case TStartupResult::HandOverFailed:
        return 1;
    case TStartupResult::NoVideoAddress:
        return 2;
    case TStartupResult::RunAsInstance:
    case TStartupResult::HandedOver:
        break;
    }
    return 0;
}

void StopTakingHandOvers()
{
    if (ApplicationWindow)
        ApplicationWindow->StopAnswering();
}

int TStartupPrompts::MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    Keep(Msg);
    return Buttons == mbOK ? mrOk : mrCancel;
}

void TStartupPrompts::ShowMessage(const std::string& Msg)
{
    Keep(Msg);
}

std::optional<std::string> TStartupPrompts::SaveFileDialog(const TSaveDialogOptions& Options)
{
    return std::nullopt;
}

std::optional<std::string> TStartupPrompts::BrowseForFolder(const std::string& Title, const std::string& StartFolder)
{
    return std::nullopt;
}

std::optional<TColor> TStartupPrompts::ChooseColor(TColor Initial)
{
    return std::nullopt;
}

void TStartupPrompts::MessageBeep(uint32_t Type)
{
}

int TStartupPrompts::ShowModal(QDialog& Dialog)
{
    return mrCancel;
}

void TStartupPrompts::Keep(const std::string& Msg)
{
    m_kept.push_back(Msg);
    WriteToStandardError(Msg);
}

void TStartupPrompts::ShowKept(TPrompts& Prompts)
{
    std::vector<std::string> kept;
    kept.swap(m_kept);
    for (const std::string& msg : kept)
        Prompts.ShowMessage(msg);
}

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv)
{
    if (!DisplayNamed()) {
        WriteToStandardError(platform::Utf8ToCodePage(NoDisplayText));
        // Nothing of the GUI exists yet; the instance mutex goes with the process.
        std::exit(1);
    }
    s_qtMessageHandler = qInstallMessageHandler(EndWithoutPlatform);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(s_qtMessageHandler);
    return app;
}

QTranslator* InstallQtTranslations(const QLocale& Locale)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void EndProgramWhenClosed(TMainWnd& Window)
{
    // The window's close has been accepted here: the question, if any, is answered. Every loop ends once
    // control is back in it, after the window has closed.
    QObject::connect(&Window, &TMainWnd::Closed, &Window, [] { QCoreApplication::exit(0); });
}

void WatchEndSignals()
{
    static QPointer<QSocketNotifier> notifier;
    if (notifier)
        return;
    const int fd = platform::CatchEndSignals();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { platform::AnswerEndSignals(); });
}

void EndOnEndSignals(TMainWnd& Window)
{
    WatchEndSignals();
    const int hook = platform::AddProgramEndHook([&Window] {
        // With the close question open the window closes once the question has gone: every loop ends, the
        // question's first.
        if (!Window.CloseWithoutQuestion())
            QCoreApplication::exit(0);
    });
    QObject::connect(&Window, &QObject::destroyed, [hook] { platform::RemoveProgramEndHook(hook); });
}
