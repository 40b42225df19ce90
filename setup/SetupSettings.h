#pragma once
// Where the setup program downloads from, the sums the downloads must have,
// and where it installs. Read, each later source overriding the earlier:
//   1. the defaults below;
//   2. "Setup.ini" in the setup program's bundle (Contents/Resources), written
//      by the build;
//   3. "Setup.ini" in the user's Preferences folder, "Quorin Utilities/Vidmori Setup";
//   4. the environment: VIDMORI_SETUP_BASE_URL for the base address.
// The files hold key=value lines (keys without regard to letter case, "#" or
// ";" begin a comment line):
//   BaseURL             scheme://host[:port] of the package makers' site
//   PackageURL          the converter package archive
//   PackageSHA256       its SHA-256 sum (64 hexadecimal digits); empty: not checked
//   FFmpegURL           an ffmpeg archive for this system; empty: none, and
//                       "cores/ffmpeg" becomes a link to the system's ffmpeg
//   FFmpegSHA256        its sum
//   PageURL             the package's page that Confirm opens
//   ApplicationsFolder  the folder that receives the package folder
//                       (VIDMORI_APPLICATIONS_DIR overrides it; default ~/Applications)
// An address that begins with "/" is taken below BaseURL.
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"

namespace setup {

// Paths and queries of the makers' site.
inline constexpr const char *kPackagePath = "/contents?plugin=attach&refer=Clipmori&openfile=Clipmori034.zip";
inline constexpr const char *kMacFFmpegPath =
    "/contents?plugin=attach&pcmd=open&refer=Clipmori&file=ffmpeg-Klavenet-051107-MacOSX-2.zip";
inline constexpr const char *kPagePath = "/contents/Clipmori";
inline constexpr const char *kDefaultBaseURL = "http://clipmori.invalid";

struct SetupSettings {
    std::string BaseURL = kDefaultBaseURL;
    std::string PackageURL = kPackagePath;
    std::string PackageSHA256;
    std::string FFmpegURL;
    std::string FFmpegSHA256;
    std::string PageURL = kPagePath;
    std::string ApplicationsFolder;

    // The full addresses (relative ones below BaseURL).
    std::string PackageAddress() const { return resolve(PackageURL); }
    std::string FFmpegAddress() const { return resolve(FFmpegURL); }
    std::string PageAddress() const { return resolve(PageURL); }
    // The download list: the package archive, then the ffmpeg archive when
    // one is set, separated by a carriage return.
    std::string DownloadList() const;
    // The pinned sum for an address of the list; "" when none.
    std::string PinnedSum(const std::string &address) const;
    // The folder that receives the package folder.
    std::optional<fw::FolderItem> Applications() const;

    // Applies the key=value lines of text; unknown keys are ignored.
    void Apply(const std::string &text);
    // Reads the sources listed above.
    static SetupSettings Load();
    // The user's settings file (which need not exist).
    static std::optional<fw::FolderItem> UserFile();

private:
    std::string resolve(const std::string &address) const;
};

} // namespace setup
