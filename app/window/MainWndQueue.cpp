// The queue driver: the timer that starts the next download, the download events and the six list commands.

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "app/widgets/HogeListView.h"
#include "app/window/Globals.h"
#include "app/window/MainWnd.h"
#include "net/UDownload.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/http/IEDownload.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>

const char* const TMainWnd::Caption = "VumbleDownloader";

void TMainWnd::BindQueueDriver()
{
    connect(TimerNextQueue, &QTimer::timeout, this, [this] { TimerNextQueueTimer(); });
    connect(ActionRestart, &QAction::triggered, this, [this] { ActionRestartExecute(); });
    connect(ActionStop, &QAction::triggered, this, [this] { ActionStopExecute(); });
    connect(ActionUp, &QAction::triggered, this, [this] { ActionUpExecute(); });
    connect(ActionDown, &QAction::triggered, this, [this] { ActionDownExecute(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionReget, &QAction::triggered, this, [this] { ActionRegetExecute(); });
    ListView->OnSelectItem = [this](int Item, bool Selected) { ListViewSelectItem(Item, Selected); };
}

void TMainWnd::TimerNextQueueTimer()
{
    TimerNextQueue->stop();
    if (!QueueList || m_destroyed || platform::ProgramEndBegun())
        return;
    // A download thread is busy until its completion has been delivered, also when this tick was pending
    // as the download started or ended: freeing it would take the transfer or its completion with it, and a
    // second download would break the one-at-a-time rule. Its own completion brings the next tick.
    const bool downloading = DownloadThread && DownloadThread->IsBusy();
    TVideoData* item = QueueList->FindFirstReady();
    const bool autoClose = AppConfig && AppConfig->AutoClose;
    if (autoClose && !item && !downloading && NothingKeepsTheProgram()) {
        close();
        if (QueueList && QueueList->HasStopped())
            ActionRestart->setEnabled(true);
        return;
    }
    // Work came, or a dialog opened, after the last completion hid the window: the close it was hidden for does
    // not come now.
    if (m_hiddenForAutoClose) {
        m_hiddenForAutoClose = false;
        show();
    }
    if (!item) {
        if (DownloadThread && !downloading)
            DownloadThread.reset();
        // An address still on its way may end without a download (its analysis fails, the user deletes it or
        // cancels its dialog), and a dialog the user is in closes without one: then nothing else would tick,
        // and the program would stay for ever.
        if (autoClose && !downloading)
            TimerNextQueue->start();
        if (QueueList->HasStopped())
            ActionRestart->setEnabled(true);
        return;
    }
    if (item->FileName.empty()) {
        TimerNextQueue->start();
        return;
    }
    if (downloading)
        return;
    DownloadThread.reset();
    if (item->Site == SiteYouTube) {
        Log("");
        StartDownloadThread(item);
        return;
    }
    // A NicoVideo download needs a fresh cookie: a browser pass over the watch page starts it.
    m_cookiePassForDownload = item;
    SiteResolver.AddCookieQueue(item);
}

bool TMainWnd::NothingKeepsTheProgram() const
{
    // The end would close a dialog the user is in as cancelled: an address typed, settings changed, a box
    // not yet read would be lost without a word. The input box counts until its address has been taken.
    const bool inADialog = m_addressBeingEntered || QApplication::activeModalWidget();
    return !SiteResolver.AddressesPending() && !HandOverPending() && !inADialog;
}

bool TMainWnd::DownloadThreadExists() const
{
    return DownloadThread != nullptr;
}

void TMainWnd::StartDownloadThread(TVideoData* Item)
{
    // Whatever item it is for, its completion brings the next tick.
    m_cookiePassForDownload = nullptr;
    DownloadThread = std::make_unique<TDownloadThread>(true);
    DownloadThread->SetVideo(Item);
    DownloadThread->Start();
    ActionRestart->setEnabled(false);
    ActionStop->setEnabled(true);
}

TVideoData* TMainWnd::DownloadItem() const
{
    // The thread lets its item go when the item is deleted; what it still names is checked against the
    // queue all the same.
    TVideoData* item = DownloadThread ? DownloadThread->Video() : nullptr;
    return item && QueueList && QueueList->Contains(item) ? item : nullptr;
}

void TMainWnd::QueueItemRemoving(TVideoData* Item)
{
    if (DownloadThread)
        DownloadThread->ReleaseVideo(Item);
    if (!Item || Item != m_cookiePassForDownload)
        return;
    // Its pass ended without a download (it failed, ran out of time, or the user deleted the item, also while
    // it waited for the browser): nothing else would take the next ready item.
    m_cookiePassForDownload = nullptr;
    if (!m_destroyed)
        TimerNextQueue->start();
}

HRESULT TMainWnd::IEDownloadBeginningTransaction(TBSCB* Sender, const std::wstring& szURL,
    const std::wstring& szHeaders, DWORD dwReserved, std::wstring& szAdditionalHeaders)
{
    Log("Downloading from:" + platform::WideToCodePage(Sender->URL()));
    return S_OK;
}

std::string TMainWnd::PercentTextOf(uint64_t Progress, uint64_t ProgressMax)
{
    if (ProgressMax == 0)
        return {};
    char text[32];
    std::snprintf(
        text, sizeof text, "%.0f %%", static_cast<double>(Progress) / static_cast<double>(ProgressMax) * 100.0);
    return text;
}

void TMainWnd::IEDownloadProgress(TBSCB* Sender, uint64_t ulProgress, uint64_t ulProgressMax, DWORD ulStatusCode,
    const std::wstring& szStatusText, const std::string& Downloaded, const std::string& ElapsedTime,
    const std::string& Speed, const std::string& RemainingTime, const std::string& Status)
{
    // The item is brought up to date before pending messages run: the completion (or a newer report)
    // waiting among them then has the last word, and nothing here touches an item they may delete.
    // The report is the running download's, so it is that item's even when another shares its address.
    TVideoData* item = ulProgress != 0 && QueueList && !m_destroyed ? DownloadItem() : nullptr;
    // The last report of a stopped transfer would make the stop look like a failure at its completion.
    if (item && item->Status != StatusStopRequested) {
        item->FileSize = static_cast<int64_t>(ulProgressMax);
        item->Received = static_cast<int64_t>(ulProgress);
        item->PercentText = PercentTextOf(ulProgress, ulProgressMax);
        item->ElapsedText = ElapsedTime;
        item->RemainText = RemainingTime;
        item->Status = StatusDownloading;
        ActionStop->setEnabled(true);
        RepaintItem(item);
        setWindowTitle(ToQString(item->FileName + " / " + item->PercentText));
    }
    platform::MainThreadDispatcher().ProcessMessages();
}

void TMainWnd::IEDownloadDownloadComplete(TBSCB* Sender, HRESULT Result)
{
    if (m_destroyed || !QueueList)
        return;
    const std::string url = platform::WideToCodePage(Sender->URL());
    TVideoData* item = DownloadItem();
    if (Result == S_OK) {
        Log("Download complete..." + url);
        if (item) {
            item->Status = StatusComplete;
            item->RemainText = "0:00:00";
            item->PercentText = "100%";
        }
    } else {
        Log(TIEDownload::FailureText(*Sender, Result));
        if (item) {
            if (item->Status == StatusStopRequested) {
                item->Status = StatusStopped;
                setWindowTitle(QString::fromUtf8(Caption));
                RepaintItem(item);
                ActionRestart->setEnabled(false);
                TimerNextQueue->start();
                return;
            }
            item->Status = StatusFailed;
        }
    }
    setWindowTitle(QString::fromUtf8(Caption));
    RepaintItem(item);
    if (!QueueList->FindFirstReady()) {
        if (AppConfig && AppConfig->SoundAfterComplete)
            MessageBeep(MB_ICONASTERISK);
        // Only when the next tick closes the program: an address still on its way, or a dialog open, keeps the
        // window.
        const bool downloading = DownloadThread && DownloadThread->IsBusy();
        if (AppConfig && AppConfig->AutoClose && !downloading && NothingKeepsTheProgram() && isVisible()) {
            hide();
            m_hiddenForAutoClose = true;
        }
    }
    TimerNextQueue->start();
    ActionRestart->setEnabled(false);
    ActionStop->setEnabled(false);
}

void TMainWnd::ActionRestartExecute()
{
    ActionRestart->setEnabled(false);
    ActionStop->setEnabled(true);
    QueueList->RestartStopped();
    TimerNextQueueTimer();
}

void TMainWnd::ActionStopExecute()
{
    ActionStop->setEnabled(false);
    if (DownloadThread) {
        DownloadThread->Stop();
        RepaintList();
    }
}

TVideoData* TMainWnd::SelectedItem() const
{
    const int row = ListView->Selected();
    const auto& rows = ListView->DataList();
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return nullptr;
    return rows[static_cast<size_t>(row)];
}

void TMainWnd::MoveSelectedItem(bool Up)
{
    TVideoData* item = SelectedItem();
    if (!item)
        return;
    if (Up)
        QueueList->MoveUp(item->ID);
    else
        QueueList->MoveDown(item->ID);
    ListView->SetDataList(QueueList->Items);
    const auto& rows = ListView->DataList();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == item)
            ListView->SelectItemCentered(static_cast<int>(i));
}

void TMainWnd::ActionUpExecute()
{
    MoveSelectedItem(true);
}

void TMainWnd::ActionDownExecute()
{
    MoveSelectedItem(false);
}

void TMainWnd::ActionDeleteExecute()
{
    TVideoData* item = SelectedItem();
    if (!item)
        return;
    const int32_t status = item->Status;
    // A transfer that started but has not reported bytes yet belongs to the item too: deleting the item
    // without stopping it would still write the file. Another item of the same address is not it.
    const bool transferring = DownloadThread && DownloadThread->IsBusy() && item == DownloadItem();
    if (status == StatusDownloading || transferring) {
        if (DownloadThread)
            DownloadThread->Cancel(false);
        setWindowTitle(QString::fromUtf8(Caption));
        ActionRestart->setEnabled(false);
        ActionStop->setEnabled(false);
    }
    if (status == StatusStopped)
        ActionRestart->setEnabled(false);
    const std::string pageURL = item->PageURL;
    SiteResolver.DeleteItem(item);
    ActionUp->setEnabled(false);
    ActionDown->setEnabled(false);
    ActionDelete->setEnabled(false);
    ActionReget->setEnabled(false);
    // The browser pass of a deleted item would never end and hold up every page parked behind it.
    SiteResolver.EndCookiePassOf(pageURL);
}

void TMainWnd::ActionRegetExecute()
{
    TVideoData* item = SelectedItem();
    if (item && item->Status == StatusFailed)
        SiteResolver.SetURI(item->PageURL);
}

void TMainWnd::ListViewSelectItem(int Item, bool Selected)
{
    if (!Selected) {
        ActionUp->setEnabled(false);
        ActionDown->setEnabled(false);
        ActionDelete->setEnabled(false);
        ActionReget->setEnabled(false);
        return;
    }
    ActionUp->setEnabled(true);
    ActionDown->setEnabled(true);
    ActionDelete->setEnabled(true);
    const auto& rows = ListView->DataList();
    const TVideoData* v
        = Item >= 0 && static_cast<size_t>(Item) < rows.size() ? rows[static_cast<size_t>(Item)] : nullptr;
    ActionReget->setEnabled(v && v->Status == StatusFailed);
}
