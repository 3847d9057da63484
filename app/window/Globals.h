#pragma once
// The globals of the main unit that the window and the start-up share; the site engine is handed what it uses.
// All are touched on the main thread only.

#include <memory>
#include <string>
#include <vector>

class TMainWnd;
class TAsyncManager;
class TAsyncReq;
class TDownloadThread;
class TQueueList;
class THogeMutex;

extern TMainWnd* MainWnd;
extern std::unique_ptr<TAsyncManager> AsyncManager;
// The update check's request in flight (owned by itself), nullptr when idle.
extern TAsyncReq* UpdateCheckRequest;
// The update check in flight was started at start-up.
extern bool UpdateCheckIsAutomatic;
extern std::unique_ptr<TDownloadThread> DownloadThread;
extern std::unique_ptr<TQueueList> QueueList;
extern std::unique_ptr<THogeMutex> InstanceMutex;
// The video addresses of the running instance's own command line, in order; the window takes them as a
// hand-over's lines once it is made.
extern std::vector<std::string> StartupURLs;
