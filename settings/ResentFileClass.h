#pragma once
// The recent-files list and its file
// <Preferences>/Quorin Utilities/<folder name>/ResentFile.txt: the version "1",
// the number of paths, then one POSIX path a line, the most recent first (an
// empty line for an entry whose file had gone when the list was written).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

class ResentFileClass {
public:
    // mResent[0] is an empty slot that is never used; the entries follow from 1,
    // the most recently added at 1. The list in memory has no size limit.
    std::vector<OrlanLapper::Item> mResent{OrlanLapper::Item()};
    OrlanLapper::Item mFile;
    std::int32_t myVer = 0;
    // The most entries the file keeps (the preferences' mRecentCount); read at
    // every write. Unset, the default size 30 applies.
    std::function<std::int32_t()> RecentCountSource;

    // Creates "Quorin Utilities/<folderName>" in the Preferences folder and names
    // the file; reads nothing.
    explicit ResentFileClass(const std::string &folderName);

    // Loads the list, writing the file first when it is missing. Paths whose files
    // have gone are dropped. A file that cannot be read leaves an empty list.
    void ReadData();
    // Writes the list (at most RecentCountSource() entries) through a temporary
    // file and a rename; false when it could not be written.
    bool WriteData();
    // Records an opened file: nothing when it is none, missing or already listed;
    // otherwise entries whose files have gone are removed, the file goes first and
    // the list is written.
    void SetFile(const OrlanLapper::Item &item);

    // The number of entries (the last index of mResent).
    std::int32_t Count() const { return static_cast<std::int32_t>(mResent.size()) - 1; }
};

// The text of a recent-files menu item: the file's name, " => " and the first
// 120 characters of its POSIX path.
std::string RecentMenuItemText(const fw::FolderItem &item);
