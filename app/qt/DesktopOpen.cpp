#include "app/qt/DesktopOpen.h"
#include "app/qt/DesktopOpenTestSeam.h"

#include "platform/kernel/EndSignals.h"
#include "platform/shell/ShellOpen.h"
#include "platform/text/CodePage.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>
#include <utility>

using namespace platform::literals;

namespace {

test_seam::TDesktopOpener* Installed = nullptr;

// One opener under way: gone with its context, or once the opener has ended.
class TOpenerWatch final : public QObject {
public:
    TOpenerWatch(std::unique_ptr<platform::TShellOpen> Opener, QObject* Context, TOpenFailed OnFailed)
        : QObject(Context)
        , m_opener(std::move(Opener))
        , m_onFailed(std::move(OnFailed))
        , m_notifier(m_opener->EndDescriptor(), QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Ended(); });
    }

private:
    // The descriptor is readable: the opener has ended, and the watch ends with it, also when how it ended cannot
    // be had (then, as for an opener trusted from the start, nothing is said).
    void Ended()
    {
        const platform::TShellOpen::TEnd end = m_opener->TakeEnd();
        m_notifier.setEnabled(false);
        m_opener.reset();
        if (end.Failed() && m_onFailed) {
            const std::string opener = platform::ShellOpenerName;
            m_onFailed(end.Signal != 0
                    ? opener + "이 신호를 받고 끝났습니다 (신호 "_cp + std::to_string(end.Signal) + ")"
                    : opener + "이 실패했습니다 (종료 코드 "_cp + std::to_string(end.ExitCode) + ")");
        }
        deleteLater();
    }

    std::unique_ptr<platform::TShellOpen> m_opener;
    TOpenFailed m_onFailed;
    QSocketNotifier m_notifier;
};

void OpenWithShell(const std::string& Target, QObject* Context, TOpenFailed OnFailed)
{
    int error = 0;
    auto opener = platform::TShellOpen::Start(Target, error);
    const std::string name = platform::ShellOpenerName;
    if (!opener) {
        if (OnFailed)
            OnFailed(error == ENOENT ? "파일을 여는 프로그램("_cp + name + ")이 없습니다"_cp
                                     : name + "을 시작하지 못했습니다 (오류 "_cp + std::to_string(error) + ")");
        return;
    }
    // Without a way to watch its end the opener is trusted, as the desktop's own open call would be.
    if (opener->EndDescriptor() >= 0)
        new TOpenerWatch(std::move(opener), Context, std::move(OnFailed));
}

} // namespace

void OpenOnDesktop(const QUrl& Url, QObject* Context, TOpenFailed OnFailed)
{
    if (platform::ProgramEndBegun())
        return;
    // A file by its name as the file system has it, an address as sent.
    if (Installed)
        Installed->Open(Url, Context, std::move(OnFailed));
    else
        OpenWithShell((Url.isLocalFile() ? QFile::encodeName(Url.toLocalFile()) : Url.toEncoded()).toStdString(),
            Context, std::move(OnFailed));
}

void OpenFileOnDesktop(const std::string& Path, QObject* Context, TOpenFailed OnFailed)
{
    if (platform::ProgramEndBegun())
        return;
    if (Installed)
        Installed->OpenFile(Path, Context, std::move(OnFailed));
    else
        OpenWithShell(Path, Context, std::move(OnFailed));
}

void test_seam::SetDesktopOpener(TDesktopOpener* Opener)
{
    Installed = Opener;
}
