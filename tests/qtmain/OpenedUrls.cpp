/*
 * Records every address the program asks the desktop to open, both through the program's opener
 * seam and through Qt's URL handlers for http, https and file. All of them go into one
 * process-wide vector that tests read. A single static recorder serves both routes.
 * TDesktopOpenerForReal detaches it for its lifetime and attaches it again when destroyed.
 */
#include "tests/qtmain/OpenedUrls.h"

#include "app/qt/DesktopOpenTestSeam.h"

#include <QDesktopServices>
#include <QFile>
#include <QObject>

namespace {

class TUrlRecorder final : public QObject, public test_seam::TDesktopOpener {
    Q_OBJECT
public:
    void Open(const QUrl& url, QObject*, TOpenFailed) override { TestOpenedUrls().push_back(url); }
    void OpenFile(const std::string& path, QObject*, TOpenFailed) override
    {
        TestOpenedUrls().push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
    }
public slots:
    void Record(const QUrl& url) { TestOpenedUrls().push_back(url); }
};

TUrlRecorder& Recorder()
{
    static TUrlRecorder recorder;
    return recorder;
}

} // namespace

std::vector<QUrl>& TestOpenedUrls()
{
    static std::vector<QUrl> urls;
    return urls;
}

void InstallUrlRecorder()
{
    test_seam::SetDesktopOpener(&Recorder());
    // Qt calls the handler by the slot name "Record", so that member must stay a slot with this
    // signature.
    for (const char* scheme : { "http", "https", "file" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &Recorder(), "Record");
}

TDesktopOpenerForReal::TDesktopOpenerForReal()
{
    test_seam::SetDesktopOpener(nullptr);
}

TDesktopOpenerForReal::~TDesktopOpenerForReal()
{
    test_seam::SetDesktopOpener(&Recorder());
}

#include "OpenedUrls.moc"
