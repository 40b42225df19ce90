/*
 * Loads and saves the preferences as plain lines whose meaning rests on their position, and
 * settles which work folder and ffmpeg are used. ReadData and WriteData must therefore keep the
 * same order, and a line added later needs a higher format version. The constructor settles a
 * default work folder; ReadData settles it again from the stored name, then picks ffmpeg and may
 * write the file back.
 */
#include "settings/PreferClass.h"

#include <algorithm>

#include "foundation/MVidmori.h"
#include "platform/framework/Text.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/MClipmori.h"
#include "settings/SettingsFiles.h"
#include "settings/WorkFolder.h"

namespace {

std::int32_t readInt(settings::LineReader &in) {
    return fw::ValInt32(in.Next());
}

bool readBool(settings::LineReader &in) {
    return MClipmori::StrToBool(in.Next());
}

} // namespace

PreferClass::PreferClass(const std::string &fileName) {
    if (auto desktop = fw::SpecialFolder::DesktopOrHome())
        OutSelFile = desktop->POSIXPath();
    // Without a preferences folder or with an invalid name mFile stays none, and both ReadData and
    // WriteData then return false.
    if (auto folder = settings::PreferencesFolder({"Vidmori"});
        folder && fw::FolderItem::IsValidName(fileName))
        mFile = folder->Child(fileName);
    settleWorkFolder(settings::DefaultWorkFolderPath());
}

void PreferClass::settleWorkFolder(const std::string &named) {
    const settings::WorkFolder work = settings::SettleWorkFolder(named);
    // An empty setting leaves TempFolderPath as it was, so the stored name can differ from the
    // folder in use, WorkFolderPath.
    if (!work.setting.empty())
        TempFolderPath = work.setting;
    WorkFolderPath = work.path;
    WorkFolderWhy = work.why;
}

OrlanLapper::Item PreferClass::PackageFFmpeg() {
    auto folder = fw::SpecialFolder::ApplicationFolder();
    if (!folder)
        return std::nullopt;
    return folder->ChildIgnoringCase("cores").ChildIgnoringCase("ffmpeg");
}

bool PreferClass::ReadData() {
    bool read = false;
    if (mFile) {
        // A first run writes the current values and then reads them back like any other file.
        if (!mFile->Exists())
            WriteData();
        if (auto lines = settings::ReadLineBytes(*mFile)) {
            read = true;
            settings::LineReader in(std::move(*lines));
            myVer = readInt(in);
            InfoTitle = settings::FromShiftJISBytes(in.Next());
            ItemTitle = settings::FromShiftJISBytes(in.Next());
            OutType = readInt(in);
            if (OutType < 0 || OutType > kLastOutputType)
                OutType = 0;
            OutSelFile = in.Next();
            ShowOutFile = readBool(in);
            AutoStart = readBool(in);
            iPodName = in.Next();
            // This is the last index, not the count: 4 announces five lines and -1 none. Empty
            // lines are dropped from the list but still consumed, which keeps the lines after them
            // in step.
            const std::int32_t n = readInt(in);
            PresetFolder.clear();
            // The count is not limited, but lines past the end are all empty.
            for (std::int32_t i = 0; i <= n && in.HasMore(); ++i)
                if (std::string line = in.Next(); !line.empty())
                    PresetFolder.push_back(std::move(line));
            WinDisc = readBool(in);
            if (myVer >= 2) {
                ffmpegUseOther = readBool(in);
                ffmpegPath = in.Next();
            }
            if (myVer >= 3) {
                mProgWinLeft = readInt(in);
                mProgWinTop = readInt(in);
            }
            // The version tells whether the line belongs to the format, HasMore whether it is
            // there. In a file cut short the member keeps its value instead of turning empty,
            // false or 0.
            if (in.HasMore() && myVer >= 5)
                TempFolderPath = in.Next();
            if (in.HasMore() && myVer >= 6)
                mRmAfterAddedToiTunes = readBool(in);
            if (in.HasMore() && myVer >= 7) {
                const std::int32_t count = readInt(in);
                mRecentCount = count >= 0 && count <= kMaxRecentCount ? count : kDefaultRecentCount;
            }
        }
    }

    settleWorkFolder(TempFolderPath);

    // Called for its effect: it fills an empty ffmpegPath from the package, and SettleFFmpegChoice
    // starts from that path. The write-back needs a successful read, or values never loaded would
    // replace a file that could not be read.
    UseFFmpeg();
    if (SettleFFmpegChoice() && read)
        WriteData();

    if (PresetFolder.empty())
        PresetFolder = {
            "<%Volume%>/SD_VIDEO/PRL001/MOL<%RandomNumber3%>",
            "<%Volume%>/PRIVATE/SHARP/VOICE/MOL<%RandomNumber3%>",
            "<%Volume%>/PSP/MUSIC",
            "<%Volume%>/MP_ROOT/100MNV01",
            "<%Volume%>/MP_ROOT/100ANV01",
        };
    return read;
}

bool PreferClass::WriteData() {
    myVer = kFormatVersion;
    if (!mFile)
        return false;
    if (auto parent = mFile->Parent(); !parent || !parent->CreateAsFolder())
        return false;
    // A title character that Shift JIS cannot hold does not stop the write; the file is replaced
    // and the result is false.
    bool lossy = false;
    std::vector<std::string> lines = {
        std::to_string(kFormatVersion),
        settings::ToShiftJISBytes(InfoTitle, &lossy),
        settings::ToShiftJISBytes(ItemTitle, &lossy),
        std::to_string(OutType),
        OutSelFile,
        MClipmori::BoolToStr(ShowOutFile),
        MClipmori::BoolToStr(AutoStart),
        iPodName,
    };
    const std::size_t stored = std::min(PresetFolder.size(), kMaxStoredTemplates);
    // The cast comes before the subtraction, so an empty list gives -1 and not a wrapped unsigned
    // value. Templates beyond kMaxStoredTemplates stay in memory only.
    lines.push_back(std::to_string(static_cast<std::int32_t>(stored) - 1));
    lines.insert(lines.end(), PresetFolder.begin(),
                 PresetFolder.begin() + static_cast<std::ptrdiff_t>(stored));
    lines.push_back(MClipmori::BoolToStr(WinDisc));
    lines.push_back(MClipmori::BoolToStr(ffmpegUseOther));
    lines.push_back(ffmpegPath);
    lines.push_back(std::to_string(mProgWinLeft));
    lines.push_back(std::to_string(mProgWinTop));
    lines.push_back(TempFolderPath);
    lines.push_back(MClipmori::BoolToStr(mRmAfterAddedToiTunes));
    lines.push_back(std::to_string(mRecentCount));
    return settings::WriteLinesReplacing(*mFile, lines) && !lossy;
}

// A path whose file is gone is overwritten with the package's own, or emptied when there is none.
// The result is true when the choice is the package's ffmpeg.
bool PreferClass::UseFFmpeg() {
    if (!ffmpegPath.empty())
        ffmpeg = OrlanLapper::QrnPathToFolderItem(ffmpegPath, false);
    if (ffmpeg && !ffmpeg->Exists())
        ffmpeg.reset();
    const OrlanLapper::Item own = PackageFFmpeg();
    if (!ffmpeg) {
        ffmpeg = own;
        ffmpegPath = own ? own->POSIXPath() : std::string();
    }
    return MVidmori::EqualFile(ffmpeg, own);
}

// True only when ffmpegPath has changed, which tells ReadData to save. The package's ffmpeg and a
// path that JudgePath turns down are left as they are.
bool PreferClass::SettleFFmpegChoice() {
    if (ffmpegPath.empty() || UseFFmpeg())
        return false;
    const fw::PathTrust trust = fw::JudgePath(ffmpegPath, fw::TrustedKind::File);
    if (!trust.Trusted() || trust.resolved == ffmpegPath)
        return false;
    ffmpegPath = trust.resolved;
    ffmpeg = fw::FolderItem::FromPath(ffmpegPath);
    return true;
}
