#pragma once
// Addresses the program handed to the desktop to open. The test main routes http, https and file here,
// so no test starts a browser or an editor.

#include <QUrl>

#include <vector>

std::vector<QUrl>& TestOpenedUrls();
// Installs the handlers; called once by the test main.
void InstallUrlRecorder();
