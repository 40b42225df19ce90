/*
 * Keeps a list of recently opened files in memory and mirrors it to a line file. ReadData rebuilds
 * the list from disk, SetFile puts a new file at the front and saves at once, and WriteData writes
 * as much of the front as the limit allows. Whether an entry still exists is looked up on disk
 * each time the list is read, changed or written.
 */
#include "settings/ResentFileClass.h"

#include <algorithm>

#include "foundation/MVidmori.h"
#include "platform/framework/Text.h"
#include "settings/SettingsFiles.h"

namespace {
constexpr std::int32_t kDefaultRecentCount = 30;

bool exists(const OrlanLapper::Item &item) {
    return item && item->Exists();
}
} // namespace

// An invalid name or a folder that cannot be made leaves mFile empty; ReadData and WriteData then
// return at once, while SetFile still keeps the list in memory.
ResentFileClass::ResentFileClass(const std::string &folderName) {
    if (!fw::FolderItem::IsValidName(folderName))
        return;
    if (auto folder = settings::PreferencesFolder({folderName}))
        mFile = folder->Child("ResentFile.txt");
}

void ResentFileClass::ReadData() {
    if (!mFile)
        return;
    if (!mFile->Exists())
        WriteData();
    mResent.assign(1, std::nullopt);
    auto lines = settings::ReadLineBytes(*mFile);
    if (!lines)
        return;
    settings::LineReader in(std::move(*lines));
    myVer = fw::ValInt32(in.Next());
    const std::int32_t n = fw::ValInt32(in.Next());
    // The stored count is only an upper bound: a count of 50 over 3 remaining lines stops after 3,
    // and zero or a negative count reads nothing.
    for (std::int32_t i = 1; i <= n && in.HasMore(); ++i) {
        const std::string path = in.Next();
        if (path.empty())
            continue;
        if (OrlanLapper::Item item = OrlanLapper::QrnPathToFolderItem(path, false); exists(item))
            mResent.push_back(std::move(item));
    }
}

bool ResentFileClass::WriteData() {
    if (!mFile)
        return false;
    myVer = 1;
    if (auto parent = mFile->Parent(); !parent || !parent->CreateAsFolder())
        return false;
    // A negative limit counts as 0. With 40 entries and a limit of 30, entries 1 to 30 are written
    // and the others stay in memory.
    const std::int32_t limit = std::max(0, RecentCountSource ? RecentCountSource() : kDefaultRecentCount);
    const std::int32_t n = std::min(Count(), limit);
    std::vector<std::string> lines = {"1", std::to_string(n)};
    for (std::int32_t i = 1; i <= n; ++i) {
        const OrlanLapper::Item &entry = mResent[static_cast<std::size_t>(i)];
        std::string path = exists(entry) ? entry->POSIXPath() : std::string();
        // A path holding a line break cannot be one line of the file: the entry is
        // written as gone rather than split into two.
        if (path.find_first_of("\r\n") != std::string::npos)
            path.clear();
        lines.push_back(std::move(path));
    }
    return settings::WriteLinesReplacing(*mFile, lines);
}

void ResentFileClass::SetFile(const OrlanLapper::Item &item) {
    if (!exists(item))
        return;
    if (Count() > 0) {
        for (std::size_t i = 1; i < mResent.size(); ++i)
            if (exists(mResent[i]) && MVidmori::EqualFile(mResent[i], item))
                return;
        // Runs backwards so that an erase does not shift entries still to be visited, and stops at
        // 1 to spare the empty slot.
        for (std::size_t i = mResent.size() - 1; i >= 1; --i)
            if (!exists(mResent[i]))
                mResent.erase(mResent.begin() + static_cast<std::ptrdiff_t>(i));
    }
    mResent.insert(mResent.begin() + 1, item);
    WriteData();
}

std::string RecentMenuItemText(const fw::FolderItem &item) {
    return item.DisplayName() + " => " + fw::Left(item.POSIXPath(), 120);
}
