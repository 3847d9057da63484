/*
 * Defines the shared globals of the main unit. The owning ones start empty, the raw pointers start
 * as nullptr, and the strings start blank until start-up and the window fill them.
 */
#include "app/Globals.h"

#include "net/UAsync.h"
#include "net/UDownload.h"
#include "platform/browser/Browser.h"
#include "queue/UQueue.h"
#include "support/USynchro.h"

TMainWnd* MainWnd = nullptr;
std::unique_ptr<TAsyncManager> AsyncManager;
TAsyncReq* GetURIRequest = nullptr;
TAsyncReq* UpdateCheckRequest = nullptr;
bool UpdateCheckIsAutomatic = false;
// The input box starts with its input-method mode left as it is.
int InputDlgImeMode = imDontCare;
std::unique_ptr<TDownloadThread> DownloadThread;
std::unique_ptr<TWaitList> ContentWaitList;
std::unique_ptr<TWaitList> CookieWaitList;
std::unique_ptr<TQueueList> QueueList;
std::unique_ptr<THogeMutex> InstanceMutex;
std::string StartupURL;
std::unique_ptr<platform::TBrowser> WebBrowser;
TVideoData* DocCompleteItem = nullptr;
std::string LoginReturnURL;
