#include "tests/qtmain/OpenedUrls.h"

#include <QDesktopServices>
#include <QObject>

namespace {

class TUrlRecorder final : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl& url) { TestOpenedUrls().push_back(url); }
};

} // namespace

std::vector<QUrl>& TestOpenedUrls()
{
    static std::vector<QUrl> urls;
    return urls;
}

void InstallUrlRecorder()
{
    static TUrlRecorder recorder;
    for (const char* scheme : { "http", "https", "file" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
}

#include "OpenedUrls.moc"
