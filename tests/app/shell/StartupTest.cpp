// The start-up check on the command line.

#include "app/shell/Startup.h"
#include "app/window/Globals.h"
#include "platform/instance/InstanceWindow.h"
#include "platform/instance/InstanceWire.h"
#include "platform/kernel/EndSignals.h"
#include "platform/text/CodePage.h"
#include "sites/SiteHosts.h"
#include "support/USynchro.h"
#include "tests/common/RegExpGivesUp.h"
#include "tests/qtmain/KoreanCodePage.h"
#include "tests/qtmain/ScriptedPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Two addresses OnStartup accepts, used throughout as the candidates that are taken.
const std::string YouTube = "http://www.youtube.com/watch?v=abcdefghijk";
const std::string Nico = "http://www.nicovideo.jp/watch/sm9";

// Pads with 'a' to exactly `length` bytes. The prefix is 36 bytes, so LongAddress(1025) is that
// prefix plus 989 letters; a length below 36 would cut the prefix instead.
std::string LongAddress(size_t length)
{
    std::string url = Nico + "?x=";
    url.resize(length, 'a');
    return url;
}

// One start: the parameters given, the result expected, and what StartupURLs must hold afterwards.
struct TStartupCase {
    const char* Name;
    std::vector<std::string> Params;
    TStartupResult Result;
    std::vector<std::string> StartupURLs;
};

// Where standard error names a parameter too long to look at: on a line of its own, its beginning (a few dozen
// bytes, enough to tell an address by) followed by the note of its length. npos when it is not named so.
size_t NamedShortened(const std::string& Errors, const std::string& Param, const std::string& Note)
{
    // Only the first 40 bytes are searched for, so a long parameter matches its shortened line; a
    // parameter shorter than 40 bytes is searched for whole.
    const size_t at = Errors.find("\n  " + Param.substr(0, 40));
    if (at == std::string::npos)
        return at;
    // With no later newline, end is npos and substr simply takes the rest of the text.
    const size_t end = Errors.find('\n', at + 1);
    const std::string line = Errors.substr(at + 3, end - at - 3);
    const std::string& note = Note;
    // The line must end with the length note, and what comes before it must be at most 100 bytes
    // and a true prefix of the parameter.
    if (line.size() < note.size() || line.compare(line.size() - note.size(), note.size(), note) != 0)
        return std::string::npos;
    const std::string beginning = line.substr(0, line.size() - note.size());
    return beginning.size() <= 100 && Param.compare(0, beginning.size(), beginning) == 0 ? at : std::string::npos;
}

TEST(StartupTest, EveryVideoAddressIsKeptInOrderAndWordsAloneEndTheProgram)
{
    const std::string other = "http://www.youtube.com/watch?v=bbbbbbbbbbb";
    // These cases pin down the rules. An https address is no candidate and is named like a word. A
    // leading '-' makes an option, even of an address. 1024 bytes is the longest accepted
    // parameter and 1025 is too long. A too-long parameter alone still lets the start go on.
    const TStartupCase cases[] = {
        { "NoParameters", {}, TStartupResult::RunAsInstance, {} },
        { "OnlyOptions", { "-h", "-x" }, TStartupResult::RunAsInstance, {} },
        { "OneAddress", { YouTube }, TStartupResult::RunAsInstance, { YouTube } },
        { "ThreeInOrder", { Nico, YouTube, other }, TStartupResult::RunAsInstance, { Nico, YouTube, other } },
        // The words are named as not taken; the start goes on with the addresses.
        { "WordsAndOptionsBetween", { "file.txt", YouTube, "-x", "word", Nico }, TStartupResult::RunAsInstance,
            { YouTube, Nico } },
        { "TodaysAddressBesideOneTaken", { "https://www.youtube.com/watch?v=abcdefghijk", YouTube },
            TStartupResult::RunAsInstance, { YouTube } },
        { "WordAndTooLongBesideAnAddress", { "word", LongAddress(1025), Nico }, TStartupResult::RunAsInstance,
            { Nico } },
        // The window passes the second over, as it does in a hand-over.
        { "OneAddressTwice", { YouTube, YouTube }, TStartupResult::RunAsInstance, { YouTube, YouTube } },
        { "OptionsAreNoCandidates", { "-" + YouTube, Nico }, TStartupResult::RunAsInstance, { Nico } },
        { "LettersInAnyCase", { "HTTP://WWW.NICOVIDEO.JP/WATCH/SM9" }, TStartupResult::RunAsInstance,
            { "HTTP://WWW.NICOVIDEO.JP/WATCH/SM9" } },
        { "OnlyWords", { "file.txt", "-h" }, TStartupResult::NoVideoAddress, {} },
        { "EmptyWord", { "" }, TStartupResult::NoVideoAddress, {} },
        { "TodaysAddresses", { "https://www.youtube.com/watch?v=abcdefghijk", "youtu.be/abcdefghijk" },
            TStartupResult::NoVideoAddress, {} },
        { "LongestAccepted", { LongAddress(1024) }, TStartupResult::RunAsInstance, { LongAddress(1024) } },
        // Too long to look at: left out, but named.
        { "TooLongIsIgnored", { LongAddress(1025) }, TStartupResult::RunAsInstance, {} },
        { "TooLongBesideAnAddress", { "-h", LongAddress(1025), YouTube, "-" + LongAddress(1999) },
            TStartupResult::RunAsInstance, { YouTube } },
        { "TooLongBesideAWord", { "word", LongAddress(1025), "-x", "-" + LongAddress(1999), "file.txt" },
            TStartupResult::NoVideoAddress, {} },
    };
    for (const TStartupCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The preset value proves that OnStartup replaces StartupURLs, since the cases that take
        // nothing expect it empty.
        StartupURLs = { "left over" };
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(OnStartup(c.Params), c.Result);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(StartupURLs, c.StartupURLs);
        // Each parameter not taken is named on a line of its own, in the order given: whole, or shortened when it
        // is too long to look at. Words that are no video address are named, whether the start goes on or not;
        // options and the addresses taken are not.
        const bool goesOn = c.Result != TStartupResult::NoVideoAddress;
        // The heading always comes first, so a named parameter is never at offset 0, and the
        // greater-than check keeps the parameters in the order given.
        size_t last = 0;
        bool anyTooLong = false;
        bool anyWord = false;
        for (const std::string& p : c.Params) {
            size_t at = std::string::npos;
            // Length is checked before the leading '-', so the 2000-byte option is still named, in
            // shortened form.
            if (p.size() > MaxStartupParamLength) {
                anyTooLong = true;
                at = NamedShortened(
                    errors, p, platform::Utf8ToCodePage(p.size() == 1025 ? "… (1,025바이트)" : "… (2,000바이트)"));
                // The first 200 bytes must not appear anywhere, so the parameter was not printed
                // whole.
                EXPECT_EQ(errors.find(p.substr(0, 200)), std::string::npos) << "named whole:\n" << errors;
            } else if ((p.empty() || p[0] != '-')
                && std::find(c.StartupURLs.begin(), c.StartupURLs.end(), p) == c.StartupURLs.end()) {
                anyWord = true;
                at = errors.find("\n  " + p + "\n");
            } else {
                EXPECT_EQ(errors.find("\n  " + p + "\n"), std::string::npos) << p << " named\n" << errors;
                continue;
            }
            EXPECT_NE(at, std::string::npos) << p.substr(0, 40) << " not named\n" << errors;
            EXPECT_GT(at, last) << p.substr(0, 40) << " out of order\n" << errors;
            last = at;
        }
        // The forms taken follow the words, the limit the parameters too long.
        const std::string forms
            = platform::Utf8ToCodePage("\n받아들이는 주소는 http://로 시작하는 동영상 페이지 주소입니다:\n");
        const std::string limit = platform::Utf8ToCodePage("\n1,024바이트보다 긴 인수는 받아들이지 않습니다.");
        // When nothing is refused and the start goes on, standard error stays empty.
        if (goesOn && !anyTooLong && !anyWord) {
            EXPECT_EQ(errors, "");
        } else if (goesOn && anyWord) {
            EXPECT_EQ(
                errors.rfind(platform::Utf8ToCodePage("VumbleDownloader가 동영상 주소로 받아들이지 않은 인수:\n"), 0),
                0u)
                << errors;
            EXPECT_NE(errors.find(forms), std::string::npos) << errors;
            // The limit line appears only when a too-long parameter is among the words.
            EXPECT_EQ(errors.find(limit) != std::string::npos, anyTooLong) << errors;
        } else if (goesOn) {
            EXPECT_EQ(
                errors.rfind(
                    platform::Utf8ToCodePage(
                        "VumbleDownloader는 1,024바이트보다 긴 인수를 받아들이지 않습니다. 받아들이지 않은 인수:\n"),
                    0),
                0u)
                << errors;
        } else {
            // When the start ends, its own heading opens the text, and the limit line, newline
            // included, follows only if a parameter was too long.
            EXPECT_EQ(errors.rfind(platform::Utf8ToCodePage(NoVideoAddressText), 0), 0u) << errors;
            EXPECT_EQ(errors.find(platform::Utf8ToCodePage("\n1,024바이트보다 긴 인수는 받아들이지 않습니다.\n"))
                    != std::string::npos,
                anyTooLong)
                << errors;
        }
    }
    // Every report of these starts went to standard error, none to a box.
    EXPECT_TRUE(TestPrompts().Calls.empty());
    StartupURLs.clear();
}

TEST(StartupTest, AParameterTooLongIsNamedInWholeCharactersOfTheCodePage)
{
    {
        const TKoreanCodePage korean;
        std::string word = "x";
        for (int i = 0; i < 600; ++i)
            word += "동";
        const std::string param = platform::Utf8ToCodePage(word);
        // One byte for 'x' and two for each of the 600 letters make 1201 bytes, so a cut made by
        // byte count could fall inside a letter.
        ASSERT_EQ(param.size(), 1201u);
        // Alone and beside a word, since the two starts word the limit differently.
        const std::vector<std::string> starts[] = { { param }, { param, platform::Utf8ToCodePage("낱말") } };
        for (const std::vector<std::string>& params : starts) {
            SCOPED_TRACE(params.size());
            ::testing::internal::CaptureStderr();
            OnStartup(params);
            // Converting back to UTF-8 lets the beginning be compared with the word as UTF-8 text;
            // a split letter would not match.
            const std::string text = platform::CodePageToUtf8(::testing::internal::GetCapturedStderr());
            // Cut inside a character, the beginning would read otherwise than the word's.
            EXPECT_NE(NamedShortened(text, word, "… (1,201바이트)"), std::string::npos) << text;
            EXPECT_NE(text.find(params.size() == 1 ? "VumbleDownloader는 1,024바이트보다 긴 인수를 받아들이지 않습니다."
                                                   : "\n1,024바이트보다 긴 인수는 받아들이지 않습니다.\n"),
                std::string::npos)
                << text;
        }
        // A start that goes on leaves a window and a mutex behind, which the next start must not
        // find.
        ApplicationWindow.reset();
        InstanceMutex.reset();
        StartupURLs.clear();
    }
    RunUnderKoreanLocale("StartupTest.AParameterTooLongIsNamedInWholeCharactersOfTheCodePage");
}

TEST(StartupTest, EachAddressFormShownIsTaken)
{
    for (const char* form : VideoAddressForms) {
        SCOPED_TRACE(form);
        std::string address = form;
        const size_t open = address.find('<');
        ASSERT_NE(open, std::string::npos);
        // Everything from '<' through '>' is replaced by an 11-letter id, so a form a<b>c becomes
        // aabcdefghijkc.
        address.replace(open, address.find('>') - open + 1, "abcdefghijk");
        EXPECT_EQ(OnStartup({ address }), TStartupResult::RunAsInstance);
        EXPECT_EQ(StartupURLs, std::vector<std::string> { address });
    }
    StartupURLs.clear();
}

TEST(StartupTest, AnAddressThePatternsGiveUpOnIsShownAndTheNextIsTried)
{
    const std::string other = "http://www.youtube.com/watch?v=bbbbbbbbbbb";
    StartupURLs = { "left over" };
    {
        TRegExpGivesUp givesUp;
        ::testing::internal::CaptureStderr();
        // Every address hits the match limit, so none is taken and the start ends.
        EXPECT_EQ(OnStartup({ YouTube, other }), TStartupResult::NoVideoAddress);
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(StartupURLs.empty());
    // The message, the place, a lone CR, the address and the pattern in use.
    const std::string head = "Regular expression match limit exceeded\r\nERROR(OnStartup)\r";
    // One box per address, in order, each naming VideoURLPatterns[0], the pattern in use when the
    // limit was hit.
    EXPECT_EQ(TestPrompts().Messages(),
        (std::vector<std::string> {
            head + YouTube + "\r\n" + VideoURLPatterns[0], head + other + "\r\n" + VideoURLPatterns[0] }));
}

TEST(StartupTest, TheGuiIsMadeOnlyByTheRunningInstanceBeforeItsWindowCanBeReached)
{
    ApplicationWindow.reset();
    InstanceMutex.reset();
    int made = 0;
    bool reachable = true;
    // The callback records whether ApplicationWindow already existed at the moment the GUI was
    // made.
    const auto makeGui = [&] {
        ++made;
        reachable = ApplicationWindow != nullptr;
    };
    ::testing::internal::CaptureStderr();
    // Without an address neither the GUI nor the instance mutex is made.
    EXPECT_EQ(OnStartup({ "file.txt" }, makeGui), TStartupResult::NoVideoAddress);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(InstanceMutex, nullptr);

    EXPECT_EQ(OnStartup({ YouTube }, makeGui), TStartupResult::RunAsInstance);
    EXPECT_EQ(made, 1);
    // The GUI was made before ApplicationWindow existed, so no other start could reach a half-made
    // instance.
    EXPECT_FALSE(reachable);
    ASSERT_NE(ApplicationWindow, nullptr);
    // The window carries the instance property, which another start checks before it hands over to
    // it.
    EXPECT_EQ(ApplicationWindow->GetProp(InstanceName), InstancePropValue);
    ApplicationWindow.reset();
    InstanceMutex.reset();
    StartupURLs.clear();
}

TEST(StartupTest, AnInstanceWhoseEndBeganWhileItsGuiWasMadeCannotBeReached)
{
    ApplicationWindow.reset();
    InstanceMutex.reset();
    // The end begun inside makeGui still leaves the window object, but no socket file exists, so a
    // later start cannot hand over to it.
    EXPECT_EQ(OnStartup({ YouTube }, [] { platform::BeginProgramEnd(); }), TStartupResult::RunAsInstance);
    ASSERT_NE(ApplicationWindow, nullptr);
    EXPECT_FALSE(std::filesystem::exists(platform::instance::SocketPath(InstanceName)));
    ApplicationWindow.reset();
    InstanceMutex.reset();
    StartupURLs.clear();
}

TEST(StartupTest, MessagesBeforeTheGuiGoToStandardErrorAndAreShownOnceItExists)
{
    TStartupPrompts prompts;
    ::testing::internal::CaptureStderr();
    prompts.ShowMessage("bad pattern\r\nERROR(OnStartup)\rcandidate\r\n(a");
    // Before the GUI exists, a question gets Cancel and a plain notice gets OK, and the text of
    // each is printed.
    EXPECT_EQ(prompts.MessageDlg("question", TMsgDlgType::mtConfirmation, mbOKCancel), mrCancel);
    EXPECT_EQ(prompts.MessageDlg("notice", TMsgDlgType::mtInformation, mbOK), mrOk);
    // A lone CR would make a terminal write the next line over the message.
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(), "bad pattern\nERROR(OnStartup)\ncandidate\n(a\nquestion\nnotice\n");
    // Before the GUI exists, every dialog returns no choice.
    EXPECT_FALSE(prompts.SaveFileDialog({}).has_value());
    EXPECT_FALSE(prompts.BrowseForFolder("title", "/").has_value());
    EXPECT_FALSE(prompts.ChooseColor(0).has_value());

    // ShowKept replays the kept messages, with their original CR text, into the given prompts and
    // then empties the list, so a second call shows nothing.
    prompts.ShowKept(TestPrompts());
    EXPECT_EQ(TestPrompts().Messages(),
        (std::vector<std::string> { "bad pattern\r\nERROR(OnStartup)\rcandidate\r\n(a", "question", "notice" }));
    EXPECT_TRUE(prompts.Kept().empty());
    TestPrompts().Reset();
    prompts.ShowKept(TestPrompts());
    EXPECT_TRUE(TestPrompts().Calls.empty());
}

TEST(StartupTest, QtsOwnDialogsSpeakTheDesktopsLanguage)
{
    // InstallQtTranslations returns the installed translator, or null when Qt has none for the
    // locale; the caller removes it and deletes it.
    QTranslator* korean = InstallQtTranslations(QLocale(QLocale::Korean, QLocale::SouthKorea));
    ASSERT_NE(korean, nullptr);
    {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("확인"));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("취소"));
        QColorDialog colour;
        // Non-native dialogs are built from Qt's own widgets, whose titles and labels can be read
        // back.
        colour.setOption(QColorDialog::DontUseNativeDialog);
        EXPECT_EQ(colour.windowTitle(), QStringLiteral("색 선택"));
        QFileDialog folder;
        folder.setOption(QFileDialog::DontUseNativeDialog);
        folder.setFileMode(QFileDialog::Directory);
        QStringList labels;
        for (const QLabel* label : folder.findChildren<QLabel*>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("다음에서 찾기:"))) << labels.join(QLatin1Char('|')).toStdString();
    }
    QCoreApplication::removeTranslator(korean);
    delete korean;

    // A language Qt has no translation for leaves its texts as they are.
    EXPECT_EQ(InstallQtTranslations(QLocale::c()), nullptr);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

} // namespace
