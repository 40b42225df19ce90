/*
 * Finds the converter application and its preset folder, writes the built-in presets that are
 * missing and loads the preset store. ReadDefaultSetting drives this: PresetFolder looks beside
 * the running bundle first and asks FindVidmoriApp only when that fails, then the presets are
 * saved and the store is built. CatalogSearch combines the matching rules with a depth-limited
 * walk. The built-in texts are read once and kept under a mutex, while cds and AppVidmori are set
 * by plain assignment.
 */
#include "settings/MClipmori.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/desktop/Launcher.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextStreams.h"
#include "platform/framework/WellKnownFolders.h"

namespace MClipmori {

namespace {

// Items directly in the starting folder have depth 0 and folders at depth 12 are not entered, so
// the walk reaches 13 levels down.
constexpr int kMaxSearchDepth = 12;

// status() follows links, so a link to a program counts. One execute bit for owner, group or
// others is enough, whether or not this user may run the file.
bool isExecutableFile(const fw::FolderItem &item) {
    std::error_code ec;
    const auto st = std::filesystem::status(item.POSIXPath(), ec);
    if (ec || !std::filesystem::is_regular_file(st))
        return false;
    using std::filesystem::perms;
    return (st.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

bool matchesCreator(const fw::FolderItem &item, const std::string &creator) {
    if (creator != "VdMo")
        return false;
    const std::string name = item.Name();
    if (fw::TextEquals(name, "Vidmori.app"))
        return item.Directory();
    return fw::TextEquals(name, "vidmori") && isExecutableFile(item);
}

// A folder is judged by its name alone, a file by its execute bits alone.
bool matchesType(const fw::FolderItem &item, const std::string &fileType) {
    if (fileType != "APPL")
        return false;
    if (item.Directory())
        return fw::EndsWithText(item.Name(), ".app");
    return isExecutableFile(item);
}

// The criteria add up: each one given must hold, and with all three empty every item matches.
bool matches(const fw::FolderItem &item, const std::string &creator, const std::string &fileType,
             const std::string &name, bool partialName) {
    if (!name.empty()) {
        const bool hit = partialName ? fw::InStr(item.Name(), name) > 0 : fw::TextEquals(item.Name(), name);
        if (!hit)
            return false;
    }
    if (!creator.empty() && !matchesCreator(item, creator))
        return false;
    if (!fileType.empty() && !matchesType(item, fileType))
        return false;
    return true;
}

// Walks below folder in name order, each item before its contents, and hands
// every hit to visit until it answers true. Linked folders are not entered, so
// a loop of links cannot make the walk endless.
bool walk(const fw::FolderItem &folder, int depth, const std::function<bool(const fw::FolderItem &)> &isHit,
          const std::function<bool(const fw::FolderItem &)> &visit) {
    for (const fw::FolderItem &item : folder.Items()) {
        // A folder that is a hit but does not end the walk is still entered below, so the contents
        // of a bundle are searched too. Once visit answers true, that answer passes up through
        // every level.
        if (isHit(item) && visit(item))
            return true;
        std::error_code ec;
        if (depth < kMaxSearchDepth && item.Directory() && !std::filesystem::is_symlink(item.POSIXPath(), ec))
            if (walk(item, depth + 1, isHit, visit))
                return true;
    }
    return false;
}

// One mutex guards all three texts. None means not read yet, which differs from an empty text, the
// mark of a failed read.
std::mutex gBuiltinMutex;
std::optional<std::string> gAACText;
std::optional<std::string> gMP3Text;
std::optional<std::string> gSampleText;

std::string builtinText(std::optional<std::string> &kept, const char *name) {
    std::lock_guard lock(gBuiltinMutex);
    if (!kept) {
        // Set before the file is tried, so a missing resource is remembered as empty and not
        // looked for again until ResetBuiltinPresetTexts. Callers get a copy made under the lock,
        // which a later reset cannot touch.
        kept.emplace();
        if (auto resources = fw::SpecialFolder::BundleResources()) {
            const fw::FolderItem file = resources->Child(name);
            if (file.Exists() && !file.Directory())
                if (auto in = fw::TextInputStream::Open(file.POSIXPath()))
                    *kept = in->ReadAllBytes();
        }
    }
    return *kept;
}

} // namespace

OrlanLapper::Item PresetFolder() {
    OrlanLapper::Item folder;
    if (auto appFolder = fw::SpecialFolder::ApplicationFolder())
        folder = appFolder->ChildIgnoringCase("default_setting");
    // The child item may name something that does not exist, hence the Exists checks here and at
    // the end. This second try can start a search of the disk and set AppVidmori.
    if (!folder || !folder->Exists()) {
        folder.reset();
        if (auto app = FindVidmoriApp())
            if (auto parent = app->Parent())
                folder = parent->ChildIgnoringCase("default_setting");
    }
    if (folder && !folder->Exists())
        folder.reset();
    return folder;
}

void ReadDefaultSetting() {
    const OrlanLapper::Item folder = PresetFolder();
    if (folder && folder->Directory()) {
        // An empty built-in text means the resource is missing; writing it would
        // leave an empty preset file that blocks the real one for good.
        const std::string aac = TranscodingAACQuorin();
        if (!aac.empty())
            SaveQuorinTransDefault(*folder, aac, "Transcoding_AAC_Quorin.ini");
        const std::string mp3 = TranscodingMP3Quorin();
        if (!mp3.empty())
            SaveQuorinTransDefault(*folder, mp3, "Transcoding_MP3_Quorin.ini");
    }
    // Comes after the saves, so that the presets just written are in the folder when the store is
    // built. Holders of the old store keep it alive through their own shared_ptr.
    cds = std::make_shared<CDefaultSetting>(folder);
}

OrlanLapper::Item CatalogSearch(const OrlanLapper::Item &folder, const std::string &creator,
                                const std::string &fileType, const std::string &name, bool partialName,
                                std::int32_t maxSteps) {
    if (!folder || !folder->Exists() || !folder->Directory())
        return std::nullopt;
    OrlanLapper::Item first;
    OrlanLapper::Item inside;
    std::int32_t rounds = 0;
    walk(
        *folder, 0,
        [&](const fw::FolderItem &item) { return matches(item, creator, fileType, name, partialName); },
        [&](const fw::FolderItem &hit) {
            // Counts hits, not items walked. With maxSteps 10 the tenth hit ends the walk unseen,
            // so nine are looked at; with 0 or 1 the first hit ends it and the answer is none.
            rounds += 1;
            if (rounds >= maxSteps)
                return true; // the pending hit is not looked at
            if (!first)
                first = hit;
            // Below ~/Applications every path contains this text, so the first hit looked at is
            // the answer. Only for a folder elsewhere can the walk go on and fall back to first.
            if (fw::InStr(hit.POSIXPath(), "/Applications") > 0) {
                inside = hit;
                return true;
            }
            return false;
        });
    return inside ? inside : first;
}

// For ".../Vidmori.app/Contents/MacOS/vidmori" the item climbs from MacOS to Contents to
// Vidmori.app. A program lying directly in Vidmori.app is accepted as well, since both climbs
// depend on the names met.
OrlanLapper::Item BundleOfProgramHit(const fw::FolderItem &hit) {
    OrlanLapper::Item item = hit.Parent();
    if (item && fw::TextEquals(item->Name(), "MacOS")) {
        item = item->Parent();
        if (item && fw::TextEquals(item->Name(), "Contents"))
            item = item->Parent();
    }
    if (item && fw::TextEquals(item->Name(), "Vidmori.app"))
        return item;
    return std::nullopt;
}

OrlanLapper::Item FindVidmoriApp() {
    // A remembered application is returned without another look at the disk, so a caller that
    // needs it present has to check.
    if (AppVidmori)
        return AppVidmori;
    const OrlanLapper::Item apps = fw::SpecialFolder::Applications();
    // Three items in the folder allow 6 steps, so at most 5 hits. An empty or missing folder
    // leaves 0, and then only the lookups by name can find anything.
    std::int32_t maxSteps = 0;
    if (apps && apps->Directory())
        maxSteps = 2 * apps->Count();
    auto findByName = [](const char *name) -> OrlanLapper::Item {
        if (auto path = desktop::launcher().FindApplication(name))
            return fw::FolderItem::FromPath(*path);
        return std::nullopt;
    };

    OrlanLapper::Item found;
    if (auto hit = CatalogSearch(apps, "VdMo", "", "Clipmori", true, maxSteps))
        found = BundleOfProgramHit(*hit);
    if (!found)
        found = findByName("Vidmori.app");
    if (!found)
        found = CatalogSearch(apps, "", "", "Vidmori", true, maxSteps);
    if (!found)
        found = CatalogSearch(apps, "VdMo", "APPL", "", true, maxSteps);
    if (!found)
        found = findByName("Vidmori");
    // Only a find is stored; after a failure the next call searches again.
    if (found)
        AppVidmori = found;
    return found;
}

void SaveQuorinTransDefault(const fw::FolderItem &folder, const std::string &text, const std::string &name) {
    if (!fw::FolderItem::IsValidName(name))
        return;
    // An existing file is left alone whatever its contents, which keeps presets the user has
    // edited.
    const fw::FolderItem existing = folder.ChildIgnoringCase(name);
    if (existing.Exists())
        return;
    auto out = fw::TextOutputStream::CreateReplacing(folder.Child(name).POSIXPath());
    if (!out)
        return;
    // Commit is reached only when all the text was written.
    if (out->WriteBytes(text))
        out->Commit();
}

bool LaunchWith(const OrlanLapper::Item &app, const fw::FolderItem &document, bool dontSwitch) {
    if (!app || !app->Exists())
        return false;
    return desktop::launcher().OpenWith(app->POSIXPath(), document.POSIXPath(), dontSwitch);
}

// These words are stored in the preferences file, so they must stay ones that StrToBool reads
// back.
std::string BoolToStr(bool value) {
    return value ? "True" : "False";
}

// Everything else is false, including the empty text a reader gets past the end of a file.
bool StrToBool(std::string_view text) {
    return fw::TextEquals(text, "True");
}

} // namespace MClipmori

std::string TranscodingAACQuorin() {
    return MClipmori::builtinText(MClipmori::gAACText, "Transcoding_AAC_Quorin.ini");
}

std::string TranscodingMP3Quorin() {
    return MClipmori::builtinText(MClipmori::gMP3Text, "Transcoding_MP3_Quorin.ini");
}

std::string Transcoding_Sample() {
    return MClipmori::builtinText(MClipmori::gSampleText, "Transcoding_Sample");
}

void ResetBuiltinPresetTexts() {
    std::lock_guard lock(MClipmori::gBuiltinMutex);
    MClipmori::gAACText.reset();
    MClipmori::gMP3Text.reset();
    MClipmori::gSampleText.reset();
}
