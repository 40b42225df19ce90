#pragma once
// The user preferences and the preferences file
// <Preferences>/Quorin Utilities/Vidmori/Vidmori.prf: one value a line in a
// fixed order, no keys. The first line is the format version; a reader takes
// the lines of the versions up to the one it finds. Lines 2 and 3 (the preset
// and item titles) are Shift_JIS, all others the bytes the program holds.
//
// Version 7 adds a last line with the recent-list size, so the size the user
// chose survives a restart; readers of version 6 stop before it.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

class PreferClass {
public:
    // The format version WriteData writes.
    static constexpr std::int32_t kFormatVersion = 7;
    // Output types: beside the input, chosen folder, music library, iPod, MTP/NJB player.
    static constexpr std::int32_t kLastOutputType = 4;
    static constexpr std::int32_t kDefaultRecentCount = 30;
    static constexpr std::int32_t kMaxRecentCount = 1000;
    // The file keeps at most this many output-folder templates.
    static constexpr std::size_t kMaxStoredTemplates = 16;

    std::string InfoTitle;
    std::string ItemTitle;
    std::int32_t OutType = 0;
    std::string OutSelFile;
    std::int32_t myVer = 0;
    OrlanLapper::Item mFile;
    bool ShowOutFile = true;
    bool AutoStart = true;
    std::string iPodName = "iPod";
    std::vector<std::string> PresetFolder;
    bool WinDisc = false;
    std::string ffmpegPath;
    OrlanLapper::Item ffmpeg;
    bool ffmpegUseOther = false;
    std::string UseFFmpegPath;
    std::int32_t mProgWinLeft = 0;
    std::int32_t mProgWinTop = 0;
    std::int32_t mRecentCount = kDefaultRecentCount;
    std::string TempFolderPath;
    bool mRmAfterAddedToiTunes = false;
    // The work folder as the constructor and ReadData settled it
    // (settings/WorkFolder.h): the folder the program works in (empty when
    // none can be used), and why TempFolderPath is not used (empty when it
    // is). A folder refused as unsafe stays in TempFolderPath, the user's
    // choice; one that gives no folder at all is replaced by the default.
    std::string WorkFolderPath;
    std::string WorkFolderWhy;

    // Sets the initial values, creates "Quorin Utilities/Vidmori" in the
    // Preferences folder and Documents/Clipmori/Temporary (where it can be
    // trusted), and names the file (which is not created here).
    explicit PreferClass(const std::string &fileName = "Vidmori.prf");

    // Loads the file (writing it first when it is missing), then settles the
    // work folder and the ffmpeg program and supplies the default output-folder
    // templates. A file that cannot be read leaves the values as they were.
    // A chosen ffmpeg stored by a path other than the one it resolves to is
    // kept by the resolved path (SettleFFmpegChoice), and the file rewritten.
    // True when the file was read.
    bool ReadData();
    // Writes every stored value, through a temporary file and a rename. False
    // when the file could not be written, and also when a title held a
    // character Shift_JIS cannot hold (the file is written with "?" in its place).
    bool WriteData();
    // Settles ffmpeg (and ffmpegPath when needed); true when the program settled
    // on is the package's own "cores/ffmpeg".
    bool UseFFmpeg();
    // A chosen ffmpeg other than the package's own that fw::JudgePath takes
    // is kept by the path it resolves to: a choice stored by an earlier
    // version, or written by hand, may name a link or a folder on the way by
    // another name. One that does not pass stays as it is (it is refused where
    // it would run). True when ffmpegPath changed.
    bool SettleFFmpegChoice();

    // The package's own ffmpeg: <application folder>/cores/ffmpeg.
    static OrlanLapper::Item PackageFFmpeg();

private:
    void settleWorkFolder(const std::string &named);
};
