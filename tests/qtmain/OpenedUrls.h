#pragma once
// Addresses the program handed to the desktop to open, a file as its file address. The test main routes the
// program's opener, and Qt's for http, https and file, here, so no test starts a browser or an editor.

#include <QUrl>

#include <vector>

std::vector<QUrl>& TestOpenedUrls();
// Installs the handlers; called once by the test main.
void InstallUrlRecorder();
// The program's opener goes to the desktop's while one of these lives.
class TDesktopOpenerForReal {
public:
    TDesktopOpenerForReal();
    ~TDesktopOpenerForReal();
    TDesktopOpenerForReal(const TDesktopOpenerForReal&) = delete;
    TDesktopOpenerForReal& operator=(const TDesktopOpenerForReal&) = delete;
};
