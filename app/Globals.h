#pragma once
// The globals of the main unit that the window, the site code and the start-up share. All are touched on
// the main thread only.

#include <deque>
#include <memory>
#include <string>

class TMainWnd;
class TAsyncManager;
class TAsyncReq;
class TDownloadThread;
class TQueueList;
class THogeMutex;
struct TVideoData;
namespace platform {
class TBrowser;
}

// A plain list of waiting URLs: unsorted, duplicates allowed, first in first out.
using TWaitList = std::deque<std::string>;

// The input-method modes of the URL input box: closed, open, left as it is.
constexpr int imClose = 1;
constexpr int imOpen = 2;
constexpr int imDontCare = 3;

extern TMainWnd* MainWnd;
extern std::unique_ptr<TAsyncManager> AsyncManager;
// Requests in flight (owned by themselves), nullptr when idle.
extern TAsyncReq* GetURIRequest;
extern TAsyncReq* UpdateCheckRequest;
// The update check in flight was started at start-up.
extern bool UpdateCheckIsAutomatic;
extern int InputDlgImeMode;
extern std::unique_ptr<TDownloadThread> DownloadThread;
extern std::unique_ptr<TWaitList> ContentWaitList;
extern std::unique_ptr<TWaitList> CookieWaitList;
extern std::unique_ptr<TQueueList> QueueList;
extern std::unique_ptr<THogeMutex> InstanceMutex;
extern std::string StartupURL;
// The hidden browser, the browser lane; made by TMainWnd::WebBrowserCreate when the site code first needs it.
extern std::unique_ptr<platform::TBrowser> WebBrowser;
// The item whose page title the document-complete handler still has to read (not owned).
extern TVideoData* DocCompleteItem;
// The watch page of the login or pass-through navigation under way.
extern std::string LoginReturnURL;
