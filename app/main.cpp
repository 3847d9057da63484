#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VumbleDownloader"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VumbleDownloader"));
    w.show();
    return app.exec();
}
