/*
 * Builds the settings from layered sources and answers the window's questions about them. Load()
 * passes each file's text to Apply(), which overwrites just the fields the text names, so the
 * order of the calls decides which source wins. Addresses stay as written and are joined to
 * BaseURL when asked for, so a later BaseURL also moves relative addresses set earlier.
 */
#include "setup/SetupSettings.h"

#include "platform/framework/BinaryStream.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace setup {

namespace {

constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string readSmallFile(const std::optional<fw::FolderItem> &file) {
    // A file that is missing, a folder or larger than 65536 bytes reads as empty text, which
    // changes nothing in Apply(), so the earlier settings stay.
    if (!file || !file->Exists() || file->Directory() ||
        file->Length() > static_cast<std::int64_t>(kMaxFileSize))
        return {};
    auto stream = file->OpenAsBinaryFile(false);
    return stream ? stream->Read(kMaxFileSize) : std::string();
}

} // namespace

std::string SetupSettings::resolve(const std::string &address) const {
    if (address.empty() || address.front() != '/')
        return address;
    std::string base = BaseURL;
    // A base ending in "//" and the address "/a" are joined with one slash, as the address brings
    // its own.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + address;
}

std::string SetupSettings::DownloadList() const {
    std::string list = PackageAddress();
    if (!fw::Trim(FFmpegURL).empty())
        list += "\r" + FFmpegAddress();
    return list;
}

std::string SetupSettings::PinnedSum(const std::string &address) const {
    if (address == PackageAddress())
        return fw::Trim(PackageSHA256);
    if (!FFmpegURL.empty() && address == FFmpegAddress())
        return fw::Trim(FFmpegSHA256);
    return {};
}

std::optional<fw::FolderItem> SetupSettings::Applications() const {
    const char *env = std::getenv("VIDMORI_APPLICATIONS_DIR");
    // A non-empty variable skips the setting and leaves the answer to the framework, as does a
    // setting that yields no folder.
    if ((!env || !*env) && !ApplicationsFolder.empty())
        if (auto folder = fw::FolderItem::FromPath(ApplicationsFolder))
            return folder;
    return fw::SpecialFolder::Applications();
}

void SetupSettings::Apply(const std::string &text) {
    const std::map<std::string, std::string SetupSettings::*> keys = {
        {"baseurl", &SetupSettings::BaseURL},
        {"packageurl", &SetupSettings::PackageURL},
        {"packagesha256", &SetupSettings::PackageSHA256},
        {"ffmpegurl", &SetupSettings::FFmpegURL},
        {"ffmpegsha256", &SetupSettings::FFmpegSHA256},
        {"pageurl", &SetupSettings::PageURL},
        {"applicationsfolder", &SetupSettings::ApplicationsFolder}};
    std::size_t start = 0;
    while (start < text.size()) {
        // CR LF counts as two endings here; the empty line between them is skipped below.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = fw::Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        // The first "=" splits the line, so "PackageURL=/a?b=c" keeps the value "/a?b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const auto key = keys.find(fw::Lowercase(fw::Trim(line.substr(0, eq))));
        // An empty value counts too: "PackageSHA256=" clears a sum set by an earlier source.
        if (key != keys.end())
            this->*(key->second) = fw::Trim(line.substr(eq + 1));
    }
}

std::optional<fw::FolderItem> SetupSettings::UserFile() {
    auto prefs = fw::SpecialFolder::Preferences();
    if (!prefs)
        return std::nullopt;
    return prefs->Child("Quorin Utilities").Child("Vidmori Setup").Child("Setup.ini");
}

SetupSettings SetupSettings::Load() {
    SetupSettings s;
    if (auto resources = fw::SpecialFolder::BundleResources())
        s.Apply(readSmallFile(resources->Child("Setup.ini")));
    s.Apply(readSmallFile(UserFile()));
    if (const char *base = std::getenv("VIDMORI_SETUP_BASE_URL"); base && *base)
        s.BaseURL = fw::Trim(base);
    return s;
}

} // namespace setup
