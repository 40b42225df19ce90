#pragma once
// Unpacks a zip archive into a folder, as the desktop's archive handler does
// beside the file, but in-process and with the archive treated as input from
// outside:
//   - every entry name is checked before anything is written: an absolute
//     name or one with a ".." part refuses the whole archive, so a refused
//     archive writes nothing;
//   - "__MACOSX/" and "._" entries (resource forks of the Mac) are skipped;
//   - Unix mode bits are kept for entries made on Unix, but never more than
//     0755: set-id and sticky bits and write for the group and others are
//     dropped; other entries get 0644/0755;
//   - symbolic links are made only with a relative target that has no ".."
//     part, so they can only lead further into the folder;
//   - no file is written through an existing link or over an existing item;
//   - the entry count and the total unpacked size are bounded (zip bombs),
//     and an entry that unpacks to more than it declares is refused.
#include <atomic>
#include <cstdint>
#include <string>

namespace archive {

struct ExtractLimits {
    std::uint64_t MaxEntries = 100000;
    std::uint64_t MaxTotalBytes = std::uint64_t(4) << 30;
};

struct ExtractResult {
    bool Ok = false;
    // Why the archive was refused or could not be unpacked ("" when Ok).
    std::string Error;
    // Entries written (files, folders and links).
    std::uint64_t Entries = 0;
};

// Unpacks zipFile into folder (an existing folder). cancel, when given, is
// looked at between pieces of data; a cancelled unpacking fails with "cancelled".
// On a failure during writing, what was written so far stays in folder.
[[nodiscard]] ExtractResult ExtractZip(const std::string &zipFile, const std::string &folder,
                                       const ExtractLimits &limits = {},
                                       const std::atomic<bool> *cancel = nullptr);

// Whether a name of an archive entry may be unpacked: relative, no ".." part,
// no NUL; "" when it may, else the reason.
[[nodiscard]] std::string CheckEntryName(const std::string &name);

} // namespace archive
