/*
 * Defines the main unit's shared globals; each starts null, empty or false.
 */
#include "app/window/Globals.h"

#include "net/UAsync.h"
#include "net/UDownload.h"
#include "queue/UQueue.h"
#include "support/USynchro.h"

// The window's constructor sets it; its destructor clears it only if it still points at that
// window.
TMainWnd* MainWnd = nullptr;
std::unique_ptr<TAsyncManager> AsyncManager;
TAsyncReq* UpdateCheckRequest = nullptr;
bool UpdateCheckIsAutomatic = false;
std::unique_ptr<TDownloadThread> DownloadThread;
std::unique_ptr<TQueueList> QueueList;
std::unique_ptr<THogeMutex> InstanceMutex;
std::vector<std::string> StartupURLs;
