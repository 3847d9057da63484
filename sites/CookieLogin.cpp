// The browser's cookie and login passes.

#include "app/MainWnd.h"

void TMainWnd::WebBrowserNavigateComplete2(const std::string& URL)
{
}

// Without a login the page cannot be read: the item ends with the content failure.
void TMainWnd::YouTubeLogin(TVideoData* Item)
{
    ContentFailureEnd(Item);
}
