#pragma once
// A queued item "media.flv" whose download thread runs, made by hand as the queue driver would: for tests of
// what the window does while a download runs.

#include "app/window/Globals.h"
#include "net/UDownload.h"
#include "queue/UQueue.h"
#include "tests/qtmain/EventPump.h"

#include <memory>
#include <string>

// The item, once its transfer has begun; nullptr when it never began.
inline TVideoData* StartRunningDownload(const std::string& mediaURL, const std::string& folder)
{
    auto item = std::make_unique<TVideoData>();
    item->ID = "sm9";
    item->MediaURL = mediaURL;
    item->Folder = folder;
    item->FileName = "media.flv";
    item->Status = StatusDownloading;
    TVideoData* video = QueueList->Add(std::move(item));
    DownloadThread = std::make_unique<TDownloadThread>(true);
    DownloadThread->SetVideo(video);
    DownloadThread->Start();
    // The thread counts as busy from its start on; the component only once the transfer has been handed to it.
    return PumpUntil([] { return DownloadThread->Downloader().Busy(); }) ? video : nullptr;
}
