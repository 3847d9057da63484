// A page title made into a file name, and the folder and name a download goes to.

#include "platform/kernel/FileNames.h"
#include "platform/prompts/Prompts.h"
#include "platform/text/CodePage.h"
#include "queue/UConfig.h"
#include "queue/UQueue.h"
#include "sites/ScopeCount.h"
#include "sites/SiteResolver.h"
#include "support/StrSub.h"

#include <filesystem>
#include <system_error>

using namespace platform::literals;

namespace {

struct TReplacement {
    const char* Old;
    const char* New;
};

// In this order: a reference is decoded only by the steps after the one that made it, and the decoded
// characters that file names may not hold are replaced again.
const TReplacement TitleReplacements[] = {
    { "&quot;", "\"" },
    { "&amp;", "&" },
    { "&lt;", "<" },
    { "&gt;", ">" },
    { "\\", "_" },
    { "/", "_" },
    { ":", "_" },
    { "*", "_" },
    { "?", "_" },
    { "\"", "_" },
    { "<", "_" },
    { ">", "_" },
    { "|", "_" },
};

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

// A hand-edited setting may lack the final "/": the name must go into the folder, not beside it.
std::string FolderWithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Control characters are as forbidden in names as the nine characters above (Windows refuses them); kept, the
// C0 and C1 ones would reach the terminal of whoever lists the folder. Each becomes one "_". The C1 ones are
// multibyte in UTF-8 and bytes of other characters elsewhere, so the text is walked character by character.
void ReplaceControlCharacters(std::string& name)
{
    const platform::CodePageKind kind = platform::SystemCodePageKind();
    std::string out;
    out.reserve(name.size());
    const auto isControl = [](unsigned char b) { return b < 0x20 || b == 0x7F; };
    for (size_t i = 0; i < name.size();) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        const unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (b < 0x80) {
            out += isControl(b) ? '_' : static_cast<char>(b);
            ++i;
        } else if (kind == platform::CodePageKind::Utf8) {
            // 0xC2 only ever begins a character, and 0x80 to 0x9F only ever continue one.
            if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
                out += '_';
                i += 2;
            } else {
                out += static_cast<char>(b);
                ++i;
            }
        } else if (platform::IsLeadByte(b) && i + 1 < name.size() && !isControl(next)) {
            out.append(name, i, 2);
            i += 2;
        } else {
            out += platform::IsC1ControlByte(b) ? '_' : static_cast<char>(b);
            ++i;
        }
    }
    name = std::move(out);
}

std::string CurrentDirectory()
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

} // namespace

void TSiteResolver::CleanTitle(std::string& FileName, int32_t Site)
{
    if (Site == SiteYouTube)
        FileName = ReplaceString(FileName, "YouTube - ", "", true);
    for (const TReplacement& r : TitleReplacements)
        FileName = ReplaceString(FileName, r.Old, r.New, false);
    ReplaceControlCharacters(FileName);
    // A name that begins with a dot is hidden on Linux: the user would not find the download.
    if (!FileName.empty() && FileName[0] == '.')
        FileName[0] = '_';
}

TSiteResolver::TTargetOutcome TSiteResolver::ChooseTarget(TVideoData* Item, int32_t Site, const std::string& Ext)
{
    const std::string id = Item->ID;
    const std::string defaultFolder = FolderWithSeparator(AppConfig->DefaultFolderPath);
    const std::string startFolder = defaultFolder.empty() ? CurrentDirectory() : defaultFolder;

    if (!Item->FileName.empty()) {
        // A long title is cut (at a character) so that the name fits the file system before anything is fetched.
        const std::string name = platform::FitFileName(Item->FileName, Ext);
        if (AppConfig->AutoDownload && !defaultFolder.empty() && !FileExists(defaultFolder + name)) {
            Item->Folder = defaultFolder;
            Item->FileName = name;
            if (Site == SiteYouTube)
                m_events.ItemsChanged();
            return TTargetOutcome::Automatic;
        }
    } else {
        Item->FileName = Site == SiteYouTube ? "get_video" : "vumble";
    }

    m_events.ItemsChanged();
    TSaveDialogOptions options;
    options.DefaultExt = Ext.size() > 1 && Ext[0] == '.' ? Ext.substr(1) : Ext;
    options.InitialDir = startFolder;
    options.FileName = platform::FitFileName(Item->FileName, Ext);
    options.Filter = "모두(*.*)|*.*"_cp;
    const std::string question = Site == SiteYouTube ? " 은(는) 이미 있습니"_cp : " 는(은) 이미 있습니"_cp;

    // The item waits for the user now: the program stays for it.
    const TScopeCount open(m_targetPromptsOpen);
    for (;;) {
        const std::optional<std::string> chosen = Prompts().SaveFileDialog(options);
        if (!ItemAlive(Item, id))
            return TTargetOutcome::Cancelled;
        if (!chosen) {
            DeleteItem(Item);
            return TTargetOutcome::Cancelled;
        }
        if (FileExists(*chosen)) {
            MessageBeep(MB_ICONEXCLAMATION);
            const int answer
                = MessageDlg(*chosen + question + "\r\n덮어쓰시겠습니"_cp, TMsgDlgType::mtWarning, mbOKCancel);
            if (!ItemAlive(Item, id))
                return TTargetOutcome::Cancelled;
            if (answer != mrOk) {
                options.FileName = *chosen;
                continue;
            }
        }
        const size_t slash = chosen->rfind('/');
        Item->Folder = slash == std::string::npos ? std::string() : chosen->substr(0, slash + 1);
        Item->FileName = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
        if (Site == SiteYouTube)
            m_events.ItemsChanged();
        return TTargetOutcome::Accepted;
    }
}
