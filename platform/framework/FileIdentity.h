#pragma once
// Files known by what they are rather than by their name. A name in a folder
// that others can write to may be swapped for a link or for another file at
// any moment; code that must act only on the file it made remembers that
// file's identity (device and inode) and checks it, never following a link,
// before it replaces or removes what the name holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// What a name holds, a link not followed.
enum class EntryKind { None, RegularFile, Link, Folder, Other };
EntryKind EntryKindAt(const std::string &path);

// The identity of the regular file at path (a link is not followed); none for
// a link, a folder, anything else, or nothing.
std::optional<FileIdentity> RegularFileAt(const std::string &path);

// Creates a new regular file at path holding bytes (mode 0666 less the umask):
// never over an existing item and never through a link. On failure nothing
// is left at path that this call made.
struct NewFile {
    std::optional<FileIdentity> identity; // set when the file was written whole
    int error = 0;                        // errno otherwise (EEXIST: something is there)
};
NewFile WriteNewFile(const std::string &path, std::string_view bytes);

// Removes path when it is still the regular file identity (and, when bytes
// are given, holds exactly them); true when it was removed.
bool RemoveFileIfSame(const std::string &path, const FileIdentity &identity,
                      std::optional<std::string_view> bytes = std::nullopt);

// Renames from onto to (same file system), replacing to only while it is
// the regular file identity holding exactly bytes; anything else there (a
// link, another file, that file with other bytes) keeps its name. from must
// lie in a folder only the caller can write (mode 0700): what to holds is
// checked through a handle, swapped with from in one step, and checked again
// where no one else reaches it; when it changed in between, it goes back.
// On a file system that cannot swap two names the file goes as
// RemoveFileIfSame removes it, and from takes the name while it is free.
enum class Replacement { Done, NotThatFile, Failed };
Replacement ReplaceFileIfSame(const std::string &from, const std::string &to, const FileIdentity &identity,
                              std::string_view bytes, int *error = nullptr);

// Renames from to to (same device) without ever replacing or entering what is
// at to; 0 or errno (EEXIST when something is there).
int RenameNoReplace(const std::string &from, const std::string &to);

// The device of the item at path (links followed); none when it cannot be read.
std::optional<std::uint64_t> DeviceOf(const std::string &path);

} // namespace fw
