// The download phase of a NicoVideo item: the queue timer sends the ready item through the hidden browser for a
// fresh cookie and leaves the timer off, counting on that pass and its download to bring the next tick. When
// the pass ends without a download, the queue still goes on with the next ready item.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "platform/inet/Privacy.h"

#include <QAction>
#include <QTimer>

#include <ostream>

namespace {

enum class TPassEnd { TimeLimit, LoginRefused, PrivacyDeclined, Deleted, DeletedWhileWaiting };

struct TPassEndCase {
    const char* Name;
    TPassEnd End;
    std::vector<std::string> Messages; // the boxes shown meanwhile
};

void PrintTo(const TPassEndCase& c, std::ostream* os)
{
    *os << c.Name;
}

const std::string PrivacyQuestion = "쿠키를 가져오기 때문에 IE의 개인 정보 설정을 보통으로 바꿉니다.\r\n계속하시겠습";
const std::string CookieFailure = "쿠키를 가져오지 못했습니다";

class DownloadPhaseTest : public TSiteTest, public ::testing::WithParamInterface<TPassEndCase> {
protected:
    // A NicoVideo item as its analysis leaves it when a download runs: everything known, ready.
    TVideoData* AddReadyNicoVideo(const std::string& id)
    {
        AddNico({ id, id, "", "", false, false });
        auto v = std::make_unique<TVideoData>();
        v->ID = id;
        v->PageURL = NicoVideoURL(id);
        v->InfoURL = NicoVideoInfoAddress(id);
        v->MediaURL = "http://smile.test/smile?m=" + id;
        v->Folder = Downloads();
        v->FileName = id + ".flv";
        v->Site = SiteNicoVideo;
        v->Status = StatusReady;
        TVideoData* item = QueueList->Add(std::move(v));
        W().ListView->SetDataList(QueueList->Items);
        return item;
    }
    void DeleteByCommand(const TVideoData* item)
    {
        const auto& rows = W().ListView->DataList();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == item)
                W().ListView->SelectItemCentered(static_cast<int>(i));
        W().ActionDelete->trigger();
    }
    [[nodiscard]] bool LoginPosted() const { return !m_fake->RequestsTo(NicoVideoLoginURL).empty(); }
};

TEST_P(DownloadPhaseTest, APassThatEndsWithoutADownloadLetsTheNextReadyItemDownload)
{
    const TPassEndCase& c = GetParam();
    const bool unanswered
        = c.End == TPassEnd::TimeLimit || c.End == TPassEnd::Deleted || c.End == TPassEnd::DeletedWhileWaiting;
    Fake().SetNicoVideoAccount("tester@example.jp", "pw");
    Fake().SetNicoVideoLoginUnanswered(unanswered);
    TMainWnd& w = Create();
    AppConfig->NicoVideoAccount = "tester@example.jp";
    AppConfig->NicoVideoPassword = c.End == TPassEnd::LoginRefused ? "wrong" : "pw";
    PrivacySetZonePreferenceW(URLZONE_INTERNET, PRIVACY_TYPE_FIRST_PARTY,
        c.End == TPassEnd::PrivacyDeclined ? PRIVACY_TEMPLATE_HIGH : PRIVACY_TEMPLATE_MEDIUM, nullptr);
    if (c.End == TPassEnd::TimeLimit)
        S().SetCookiePassTimeLimit(400);
    if (c.End == TPassEnd::DeletedWhileWaiting) {
        // Another page's pass has the browser, and its login is never answered.
        S().SetURI(AddNico({ "sm200", "busy", "", "", false, false }));
        ASSERT_TRUE(WaitFor([&] { return LoginPosted(); }));
    }
    TVideoData* nico = AddReadyNicoVideo("sm201");
    AddReady("nextAAAAAAA", Media(200000, 0, 5));

    w.TimerNextQueueTimer();
    EXPECT_EQ(nico->Status, c.End == TPassEnd::DeletedWhileWaiting ? StatusWaiting : StatusAnalysing);
    // The pass and its download bring the next tick; the item behind waits meanwhile.
    EXPECT_FALSE(w.TimerNextQueue->isActive());
    EXPECT_EQ(DownloadThread, nullptr);
    if (c.End == TPassEnd::Deleted) {
        ASSERT_TRUE(WaitFor([&] { return LoginPosted(); }));
        DeleteByCommand(nico);
    } else if (c.End == TPassEnd::DeletedWhileWaiting) {
        DeleteByCommand(nico);
    }
    ASSERT_TRUE(WaitFor([&] { return Item("sm201") == nullptr; }));

    ASSERT_TRUE(WaitForEnd("nextAAAAAAA"));
    EXPECT_EQ(StatusOf("nextAAAAAAA"), StatusComplete);
    EXPECT_TRUE(ReadWholeFile(Downloads() + "nextAAAAAAA.mp4") == Served("http://media.test/q/nextAAAAAAA.mp4"));
    EXPECT_TRUE(Fake().RequestsTo("http://smile.test/smile?m=sm201").empty());
    EXPECT_EQ(TestPrompts().Messages(), c.Messages);
    // The other page's pass goes on undisturbed.
    EXPECT_EQ(S().CookiePassUnderWay(), c.End == TPassEnd::DeletedWhileWaiting);
    Fake().SetNicoVideoLoginUnanswered(false);
}

INSTANTIATE_TEST_SUITE_P(Ends, DownloadPhaseTest,
    ::testing::Values(TPassEndCase { "TimeLimit", TPassEnd::TimeLimit, { CookieFailure } },
        TPassEndCase { "LoginRefused", TPassEnd::LoginRefused, { CookieFailure } },
        TPassEndCase { "PrivacyDeclined", TPassEnd::PrivacyDeclined, { PrivacyQuestion, CookieFailure } },
        TPassEndCase { "Deleted", TPassEnd::Deleted, {} },
        TPassEndCase { "DeletedWhileWaiting", TPassEnd::DeletedWhileWaiting, {} }),
    [](const ::testing::TestParamInfo<TPassEndCase>& info) { return std::string(info.param.Name); });

} // namespace
