#pragma once
// Opening a file or an address on the desktop, as the shell's "open" verb does, without waiting for the opener:
// a failure is told later on the main thread, so that the caller can say so.

#include <QUrl>

#include <functional>
#include <string>

class QObject;

// What failed, in the code page, for a line of the log.
using TOpenFailed = std::function<void(const std::string& Why)>;

// Hands `Url` to the desktop's opener. `OnFailed` runs on the main thread when the opener cannot start (before
// this returns) or ends with a failure (later); never once `Context` has gone. Nothing starts once the
// program's end has begun.
void OpenOnDesktop(const QUrl& Url, QObject* Context, TOpenFailed OnFailed);

// The same for a file, by its path's bytes as the file system has them, whatever the code page can show.
void OpenFileOnDesktop(const std::string& Path, QObject* Context, TOpenFailed OnFailed);
