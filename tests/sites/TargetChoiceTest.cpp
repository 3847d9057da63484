// A page title made into a file name, and the target of a download: automatic, from the dialog, or none.

#include "tests/sites/SiteTestEngine.h"

#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"

#include <unistd.h>

namespace {

// One row of the title table: Raw goes through CleanTitle for Site, and Cleaned is what must be
// left. Site decides whether the "YouTube - " prefix is removed.
struct TTitleCase {
    const char* Name;
    int32_t Site;
    std::string Raw;
    std::string Cleaned;
};

// The cases fix the order of replacement. The &quot; reference is turned into a quote before &amp;
// is decoded, so "&amp;quot;" ends as "&quot;". The &lt; reference is decoded after &amp;, so
// "&amp;lt;" becomes "<" and then "_". Forbidden characters go last, so "&quot;&amp;&lt;&gt;"
// gives " & < >" without spaces, which becomes "_&__". The prefix is matched in any case and at
// any place, and only for YouTube.
TEST(CleanTitleTest, PrefixReferencesAndForbiddenCharacters)
{
    const TTitleCase cases[] = {
        { "PrefixInAnyCase", SiteYouTube, "yOUtUBE - clip", "clip" },
        { "PrefixInTheMiddle", SiteYouTube, "a YouTube - b", "a b" },
        { "PrefixKeptForNicoVideo", SiteNicoVideo, "YouTube - clip", "YouTube - clip" },
        { "SlashColonQuotes", SiteYouTube, "a/b: \"c\"", "a_b_ _c_" },
        { "EveryForbiddenCharacter", SiteNicoVideo, "\\/:*?\"<>|", "_________" },
        { "AmpBeforeQuotStaysAReference", SiteYouTube, "&amp;quot;", "&quot;" },
        { "AmpBeforeLtEndsAsUnderscore", SiteYouTube, "&amp;lt;", "_" },
        { "FourReferences", SiteNicoVideo, "&quot;&amp;&lt;&gt;", "_&__" },
        { "NumericReferenceStays", SiteYouTube, "&#39;x&#39;", "&#39;x&#39;" },
        { "KoreanUntouched", SiteYouTube, "한국어 제목", "한국어 제목" },
        // Characters 1 to 31 and DEL go as the nine forbidden ones do; the bytes of a Korean character stay.
        { "ControlCharacters", SiteYouTube,
            "a\x01"
            "b\x1b[31m빨강\x7f\tc\r\nd\x1f",
            "a_b_[31m빨강__c__d_" },
    };
    // CleanTitle changes its string in place, so each case works on a copy of Raw. The case name
    // goes into the failure message so the failing row can be found.
    for (const TTitleCase& c : cases) {
        std::string s = c.Raw;
        TSiteResolver::CleanTitle(s, c.Site);
        EXPECT_EQ(s, c.Cleaned) << c.Name;
    }
}

// A title case run under a given system code page. Without Bytes, both strings are written in
// UTF-8 and turned into that page's bytes before use.
struct TCodePageTitleCase {
    const char* Name;
    const char* CodePage;
    int32_t Site;
    std::string Raw;
    std::string Cleaned;
    bool Bytes = false; // both are the code page's bytes; else UTF-8
};

// C1 controls go as the C0 ones do, one "_" each, and a name never begins with a dot; the bytes of every other
// character stay, also where they look like a control or a dot in another code page.
TEST(CleanTitleTest, NoControlCharacterAndNoLeadingDotWhateverTheCodePage)
{
    // Each case names the code page it needs. Cases marked Bytes hold raw bytes that no UTF-8 text
    // could give, such as a lone lead byte or a Latin-1 control.
    const TCodePageTitleCase cases[] = {
        { "C1Controls", "UTF-8", SiteYouTube,
            "CSI\xC2\x9B"
            "31m NEL\xC2\x85 OSC\xC2\x9D end\xC2\x80\xC2\x9F",
            "CSI_31m NEL_ OSC_ end__" },
        // Their continuation bytes are those of the C1 controls.
        { "KoreanAndLatinAroundThem", "UTF-8", SiteNicoVideo, "가\xC2\x85각 Âé \xC2\xA0", "가_각 Âé \xC2\xA0" },
        { "CutC1ControlStays", "UTF-8", SiteYouTube, "end\xC2", "end\xC2", true },
        { "LeadingDot", "UTF-8", SiteYouTube, ".hack//SIGN", "_hack__SIGN" },
        { "LeadingDots", "UTF-8", SiteNicoVideo, "...and more", "_..and more" },
        { "DotBehindThePrefix", "UTF-8", SiteYouTube, "YouTube - .hidden", "_hidden" },
        { "DotOnly", "UTF-8", SiteNicoVideo, ".", "_" },
        { "DotsInsideStay", "UTF-8", SiteYouTube, "a.b. c..", "a.b. c.." },
        { "ControlAfterADot", "UTF-8", SiteYouTube, "\x01.x", "_.x" },
        // Lead and trail bytes from 0x80 to 0x9F.
        { "Cp949Hangul", "CP949", SiteYouTube, "걗뷁갂\x01.", "걗뷁갂_." },
        { "Cp949LeadingDot", "CP949", SiteNicoVideo, ".똠", "_똠" },
        { "Cp949LoneLeadByteBeforeAControl", "CP949", SiteNicoVideo, "a\x81\x1b", "a\x81_", true },
        { "Cp932TrailBytesLikeABackslash", "CP932", SiteYouTube, "ソ表\x7f", "ソ表_" },
        { "Latin1Controls", "ISO-8859-1", SiteYouTube, "a\x85\x9b\xe9", "a__\xe9", true },
        { "Cp1252HasNone", "CP1252", SiteYouTube, "a\x85\x80", "a\x85\x80", true },
    };
    for (const TCodePageTitleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The page must be set before the conversion, so that Utf8ToCodePage and CleanTitle both
        // read the same encoding.
        platform::SetSystemCodePage(c.CodePage);
        std::string s = c.Bytes ? c.Raw : platform::Utf8ToCodePage(c.Raw);
        const std::string expected = c.Bytes ? c.Cleaned : platform::Utf8ToCodePage(c.Cleaned);
        // An empty conversion is taken as a failed one. It is only asserted after the page is put
        // back, because a failing ASSERT leaves the test at once and would keep the page set for
        // the tests after it.
        const bool converted = !s.empty() && !expected.empty();
        TSiteResolver::CleanTitle(s, c.Site);
        // This is converted while the case's page is still in force, so that a failure prints
        // readable text instead of raw bytes.
        const std::string shown = platform::CodePageToUtf8(s);
        // Restoring the default here, before any check, keeps every later case and test on the
        // default page.
        platform::SetSystemCodePage();
        ASSERT_TRUE(converted);
        EXPECT_EQ(s, expected) << shown;
    }
}

// A fixture that queues items by hand and reads back the save dialogs that ChooseTarget opened.
class TargetChoiceTest : public TSiteEngineTest {
protected:
    // The title is stored in FileName, because ChooseTarget takes the title from there and
    // replaces it with the chosen name. The item is owned by QueueList, and the pointer returned
    // stays valid only while the item is in the queue. ShowQueue is called so the queue's rows
    // show the new item.
    TVideoData* Add(const std::string& id, const std::string& title)
    {
        auto v = std::make_unique<TVideoData>();
        v->ID = id;
        v->FileName = title;
        TVideoData* item = QueueList->Add(std::move(v));
        ShowQueue();
        return item;
    }
    // Only the save-dialog calls are kept, so that message boxes asked along the way do not change
    // the counts checked against it.
    [[nodiscard]] std::vector<TScriptedPrompts::TCall> Dialogs() const
    {
        return CallsOf(TScriptedPrompts::TKind::SaveFileDialog);
    }
};

using TOutcome = TSiteResolver::TTargetOutcome;

// The fixture's defaults meet every condition for the automatic path. The target lands in
// Downloads() as the title plus the extension, and no prompt is shown.
TEST_F(TargetChoiceTest, AutomaticTargetNeedsAutoDownloadAFolderATitleAndNoFile)
{
    TSiteResolver& w = Create();
    TVideoData* v = Add("a", "clip");
    EXPECT_EQ(w.ChooseTarget(v, SiteYouTube, ".mp4"), TOutcome::Automatic);
    EXPECT_EQ(v->Folder, Downloads());
    EXPECT_EQ(v->FileName, "clip.mp4");
    EXPECT_TRUE(TestPrompts().Calls.empty());

    struct TCase {
        const char* Name;
        bool AutoDownload;
        bool Folder;
        bool Exists;
        const char* Title;
    };
    // Each case breaks exactly one of the four conditions, and each one must fall back to the
    // dialog.
    const TCase asks[] = {
        { "AutoDownloadOff", false, true, false, "clip" },
        { "NoFolder", true, false, false, "clip" },
        { "FileThere", true, true, true, "clip" },
        { "NoTitle", true, true, false, "" },
    };
    for (const TCase& c : asks) {
        SCOPED_TRACE(c.Name);
        TestPrompts().Reset();
        AppConfig->AutoDownload = c.AutoDownload;
        AppConfig->DefaultFolderPath = c.Folder ? Downloads() : "";
        // The file is removed at the start of every case, so that only the case that sets Exists
        // finds "clip.mp4" in the folder.
        std::filesystem::remove(Downloads() + "clip.mp4");
        if (c.Exists)
            WriteWholeFile(Downloads() + "clip.mp4", "old");
        // The case name serves as the item ID, which keeps the IDs distinct across the loop.
        TVideoData* item = Add(c.Name, c.Title);
        TestPrompts().SaveAnswers = { std::string("/tmp/elsewhere/picked.mp4") };
        EXPECT_EQ(w.ChooseTarget(item, SiteYouTube, ".mp4"), TOutcome::Accepted);
        ASSERT_EQ(Dialogs().size(), 1u);
        const TSaveDialogOptions o = Dialogs()[0].Save;
        // An empty title proposes "get_video" for YouTube. The proposal is the cleaned title plus
        // the extension, with no folder part.
        EXPECT_EQ(o.FileName, std::string(*c.Title ? "clip" : "get_video") + ".mp4");
        // With no default folder, the dialog opens in the process's current directory.
        EXPECT_EQ(o.InitialDir, c.Folder ? Downloads() : std::filesystem::current_path().string());
        // DefaultExt is the extension passed in, without its leading dot.
        EXPECT_EQ(o.DefaultExt, "mp4");
        // The picked path is split in two: the folder keeps its final "/" and the file name is the
        // rest.
        EXPECT_EQ(item->Folder, "/tmp/elsewhere/");
        EXPECT_EQ(item->FileName, "picked.mp4");
    }
}

// A folder set by hand without its final "/": the target still goes into it, and a file of the same name
// in it is found before it is overwritten.
TEST_F(TargetChoiceTest, AFolderWithoutItsFinalSlashHoldsTheTarget)
{
    TSiteResolver& w = Create();
    std::string folder = Downloads();
    // This drops the final "/", leaving the folder as a user might type it.
    folder.pop_back();
    AppConfig->AutoDownload = true;
    AppConfig->DefaultFolderPath = folder;

    TVideoData* v = Add("new", "clip");
    EXPECT_EQ(w.ChooseTarget(v, SiteYouTube, ".mp4"), TOutcome::Automatic);
    // The Folder stored on the item comes back with the "/" added. The same joined path is the one
    // checked for an existing file below.
    EXPECT_EQ(v->Folder, Downloads());
    EXPECT_EQ(v->FileName, "clip.mp4");

    // With the file now in the folder, a second item of the same title can no longer take the
    // automatic path.
    WriteWholeFile(Downloads() + "clip.mp4", "old");
    TVideoData* again = Add("again", "clip");
    // A nullopt answer is a cancelled dialog.
    TestPrompts().SaveAnswers = { std::nullopt };
    EXPECT_EQ(w.ChooseTarget(again, SiteYouTube, ".mp4"), TOutcome::Cancelled);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Save.InitialDir, Downloads());
    // Cancelling leaves the existing file as it was.
    EXPECT_EQ(ReadWholeFile(Downloads() + "clip.mp4"), "old");
}

// For NicoVideo, an empty title proposes "vumble" plus the extension. Picking an existing file
// there asks the overwrite question as a message box.
TEST_F(TargetChoiceTest, NicoVideoDefaultsAndItsOwnOverwriteQuestion)
{
    TSiteResolver& w = Create();
    AppConfig->AutoDownload = false;
    const std::string existing = Downloads() + "there.flv";
    WriteWholeFile(existing, "old");
    TVideoData* v = Add("sm1", "");
    TestPrompts().SaveAnswers = { existing };
    // mrOk accepts the overwrite question, so the picked name is kept.
    TestPrompts().Answers = { mrOk };
    EXPECT_EQ(w.ChooseTarget(v, SiteNicoVideo, ".flv"), TOutcome::Accepted);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Save.FileName, "vumble.flv");
    EXPECT_EQ(Dialogs()[0].Save.DefaultExt, "flv");
    EXPECT_EQ(
        TestPrompts().Messages(), std::vector<std::string> { existing + " 는(은) 이미 있습니\r\n덮어쓰시겠습니" });
    EXPECT_EQ(v->FileName, "there.flv");
    // Choosing the target only records the name: the old file's content is still there afterwards.
    EXPECT_EQ(ReadWholeFile(existing), "old");
}

// Declining the overwrite reopens the dialog, which proposes the full path of the existing file.
// Cancelling that second dialog deletes the item from the queue, while other items stay.
TEST_F(TargetChoiceTest, OverwriteDeclinedThenDialogCancelledDeletesTheItem)
{
    TSiteResolver& w = Create();
    const std::string existing = Downloads() + "clip.mp4";
    WriteWholeFile(existing, "old");
    TVideoData* v = Add("gone", "clip");
    Add("stays", "x");
    // There are two dialog answers: first the existing file, then a cancel after the overwrite
    // question is declined.
    TestPrompts().SaveAnswers = { existing, std::nullopt };
    TestPrompts().Answers = { mrCancel };
    EXPECT_EQ(w.ChooseTarget(v, SiteYouTube, ".mp4"), TOutcome::Cancelled);
    EXPECT_EQ(Item("gone"), nullptr);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0]->ID, "stays");
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[1].Save.FileName, existing);
}

// The item is deleted from inside the open dialog. ChooseTarget must then report Cancelled and not
// write the picked name into the freed item.
TEST_F(TargetChoiceTest, ItemDeletedWhileTheDialogIsOpenIsNotTouchedAfterIt)
{
    TSiteResolver& w = Create();
    AppConfig->AutoDownload = false;
    TVideoData* v = Add("deleted", "clip");
    TestPrompts().SaveAnswers = { Downloads() + "clip.mp4" };
    TestPrompts().WhileOpen = [&](const TScriptedPrompts::TCall& call) {
        if (call.Kind == TScriptedPrompts::TKind::SaveFileDialog)
            w.DeleteItem(v);
    };
    EXPECT_EQ(w.ChooseTarget(v, SiteYouTube, ".mp4"), TOutcome::Cancelled);
    EXPECT_TRUE(QueueList->Items.empty());
}

// Builds n copies of s joined together; n of 0 gives an empty string.
std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// One long-title case. Title and Expected are UTF-8 and are turned into CodePage's bytes before
// use. Expected is the cut name with its extension.
struct TLongTitleCase {
    const char* Name;
    const char* CodePage;
    int32_t Site;
    bool AutoDownload;
    bool FileThere; // a file of the cut name is in the default folder already
    std::string Title; // UTF-8
    const char* Ext;
    std::string Expected; // the name, UTF-8
};

// The numbers show the name, extension included, is cut on whole characters to at most 255 bytes
// of the system code page. In UTF-8, 83 three-byte characters plus ".mp4" make 253 bytes, while 84
// would make 256. In CP949, "a" plus 125 two-byte characters plus ".mp4" make exactly 255. In
// CP932, 125 two-byte characters plus ".mp4" make 254. The same cut is used for the automatic name
// and for the dialog's proposal.
TEST_F(TargetChoiceTest, LongTitlesAreCutSoTheNameFitsBothAutomaticAndInTheDialog)
{
    const TLongTitleCase cases[] = {
        { "AutomaticUtf8", "UTF-8", SiteYouTube, true, false, Repeat("한", 101), ".mp4", Repeat("한", 83) + ".mp4" },
        { "ExistingCutNameAsks", "UTF-8", SiteYouTube, true, true, Repeat("한", 101), ".mp4",
            Repeat("한", 83) + ".mp4" },
        { "DialogProposal", "UTF-8", SiteNicoVideo, false, false, Repeat("日本", 45), ".flv",
            Repeat("日本", 41) + "日.flv" },
        { "AutomaticCp949", "CP949", SiteYouTube, true, false, "a" + Repeat("가갂", 65), ".mp4",
            "a" + Repeat("가갂", 62) + "가.mp4" },
        { "DialogCp932", "CP932", SiteNicoVideo, false, false, Repeat("ソ表", 65), ".mp4",
            Repeat("ソ表", 62) + "ソ.mp4" },
    };
    TSiteResolver& w = Create();
    for (const TLongTitleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::SetSystemCodePage(c.CodePage);
        TestPrompts().Reset();
        AppConfig->AutoDownload = c.AutoDownload;
        const std::string expected = platform::Utf8ToCodePage(c.Expected);
        // This removes any leftover from an earlier case, so only FileThere puts a file of the cut
        // name in the folder.
        std::filesystem::remove(Downloads() + expected);
        if (c.FileThere)
            WriteWholeFile(Downloads() + expected, "old");
        // The title is given in the system page's bytes, as ChooseTarget reads it under that page.
        TVideoData* v = Add(c.Name, platform::Utf8ToCodePage(c.Title));
        const std::string picked = Downloads() + "picked" + c.Ext;
        TestPrompts().SaveAnswers = { picked };
        const TOutcome outcome = w.ChooseTarget(v, c.Site, c.Ext);
        // The default page is restored before any check, so that a failing check does not leave
        // the case's page set.
        platform::SetSystemCodePage();
        // Only auto download with no clashing file takes the automatic path. Every other case
        // opens the dialog once and ends with the picked name.
        if (c.AutoDownload && !c.FileThere) {
            EXPECT_EQ(outcome, TOutcome::Automatic);
            EXPECT_EQ(v->FileName, expected);
            EXPECT_TRUE(Dialogs().empty());
            continue;
        }
        EXPECT_EQ(outcome, TOutcome::Accepted);
        ASSERT_EQ(Dialogs().size(), 1u);
        EXPECT_EQ(Dialogs()[0].Save.FileName, expected);
        EXPECT_EQ(v->FileName, "picked" + std::string(c.Ext));
    }
}

} // namespace
