// NicoVideo: the watch page's title and movie type, and the media-information reply.

#include "app/Globals.h"
#include "app/MainWnd.h"

#include <exception>

void TMainWnd::WebBrowserDocumentComplete(const std::string& URL)
{
}

void TMainWnd::OnDoneNicoVideoGetURI(TAsyncReq* Sender)
{
    if (!Sender || Sender != GetURIRequest)
        return;
    try {
        NextContentQueue();
    } catch (const std::exception& e) {
        Log(std::string(e.what()) + "\r\nERROR(OnDoneNicoVideoGetURI)");
    }
}
