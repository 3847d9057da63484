// Where a download lands, from SetURI to the file through the services' fake: a title's control characters
// stay out of the name, which never begins with a dot; a folder set by hand without its final "/" still holds
// the file, and a folder that is not there fails the item with a log line that says so.

#include "tests/app/roads/SiteTestWindow.h"

#include "app/qt/Prompts.h"
#include "support/StrSub.h"

namespace {

class TargetFolderRoadTest : public TSiteTest {
protected:
    // The window, its settings file naming `folder` as it stands as the download folder.
    void CreateWithFolder(const std::string& folder)
    {
        WriteSettings("AutoDownload=1\nSoundAfterComplete=0\n");
        const std::string ini = m_program.File("vumble.ini");
        WriteWholeFile(ini,
            ReplaceString(ReadWholeFile(ini), "DefaultFolderPath=" + Downloads() + "\n",
                "DefaultFolderPath=" + folder + "\n", false));
        m_window = std::make_unique<TMainWnd>();
        ASSERT_EQ(AppConfig->DefaultFolderPath, folder);
    }
};

TEST_F(TargetFolderRoadTest, ControlCharactersOfATitleStayOutOfTheFileName)
{
    const std::string title = "Tab\there \x01 ESC\x1b[31mred\x1b[0m DEL\x7f end";
    const std::string url = AddVideo("controlChar", title, { 22 });
    Create();
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("controlChar"));
    ASSERT_EQ(StatusOf("controlChar"), StatusComplete);

    const std::string name = "Tab_here _ ESC_[31mred_[0m DEL_ end.mp4";
    const std::vector<std::string> files = FilesIn(Downloads());
    EXPECT_EQ(files, std::vector<std::string> { name });
    EXPECT_TRUE(ReadWholeFile(Downloads() + name) == Served(MediaURL("controlChar", 22)));
    for (const std::string& file : files)
        for (const unsigned char c : file)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << static_cast<int>(c);
}

struct TNameCase {
    const char* Name;
    bool NicoVideo;
    std::string Title;
    std::string File;
};

TEST_F(TargetFolderRoadTest, NamesNeitherHideTheFileNorCarryControls)
{
    const TNameCase cases[] = {
        { "C1Controls", false,
            "CSI\xC2\x9B"
            "31mred NEL\xC2\x85 OSC\xC2\x9D"
            "0;x\x07 end",
            "CSI_31mred NEL_ OSC_0;x_ end.mp4" },
        { "LeadingDot", false, ".hack//SIGN", "_hack__SIGN.mp4" },
        { "LeadingDots", true, "...and more", "_..and more.mp4" },
        // The continuation bytes of these two are those of the C1 controls.
        { "KoreanBesideAC1Control", true, "가\xC2\x85각", "가_각.mp4" },
    };
    Create();
    UseNicoVideoAccount();
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TNameCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        std::string id;
        std::string url;
        if (c.NicoVideo) {
            id = "sm9" + std::to_string(i);
            url = AddNico({ id, c.Title, "mp4", "", false, false });
        } else {
            id = "nameCase00" + std::to_string(i);
            url = AddVideo(id, c.Title, { 22 });
        }
        S().SetURI(url);
        ASSERT_TRUE(WaitForEnd(id));
        ASSERT_EQ(StatusOf(id), StatusComplete);
        EXPECT_EQ(Item(id)->FileName, c.File);
        EXPECT_TRUE(ReadWholeFile(Downloads() + c.File) == Served(Item(id)->MediaURL));
        names.push_back(c.File);
    }
    std::sort(names.begin(), names.end());
    // Nothing else is there, hidden or not.
    EXPECT_EQ(FilesIn(Downloads()), names);
}

TEST_F(TargetFolderRoadTest, AFolderSetWithoutItsFinalSlashHoldsTheFile)
{
    const std::string url = AddVideo("noSlashAAAA", "clip", { 22 });
    std::string folder = Downloads();
    folder.pop_back();
    CreateWithFolder(folder);
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("noSlashAAAA"));
    ASSERT_EQ(StatusOf("noSlashAAAA"), StatusComplete);

    EXPECT_EQ(Item("noSlashAAAA")->Folder, Downloads());
    EXPECT_EQ(FilesIn(Downloads()), std::vector<std::string> { "clip.mp4" });
    EXPECT_TRUE(ReadWholeFile(Downloads() + "clip.mp4") == Served(MediaURL("noSlashAAAA", 22)));
    EXPECT_FALSE(std::filesystem::exists(folder + "clip.mp4"));
}

TEST_F(TargetFolderRoadTest, AMissingFolderFailsTheItemAndTheLogSaysSo)
{
    const std::string url = AddVideo("goneFolderA", "clip", { 22 });
    const std::string folder = Downloads() + "gone/";
    CreateWithFolder(folder);
    S().SetURI(url);
    ASSERT_TRUE(WaitForEnd("goneFolderA"));
    EXPECT_EQ(StatusOf("goneFolderA"), StatusFailed);

    EXPECT_TRUE(Logged("내려받을 폴더가 없습니다: " + folder + " (No such file or directory)"));
    // No HTTP answer is blamed for it.
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("HTTP 응답 없음"), std::string::npos) << line;
    EXPECT_TRUE(Fake().RequestsTo(MediaURL("goneFolderA", 22)).empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
