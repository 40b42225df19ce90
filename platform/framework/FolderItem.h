#pragma once
// A file-system item: an absolute POSIX path (UTF-8 or any bytes but NUL) that
// may or may not exist. "None" is an empty std::optional<FolderItem>.
//
// Queries never create anything; only CreateAsFolder, CreatePrivateFolder, CreateBinaryFile,
// MoveFileTo, CopyFileTo, MoveToTrash, Delete and SetModificationDate change
// the file system, and each reports failure as false or a null stream.
// Dates are seconds since 1904-01-01 00:00:00 local time, in a double.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class BinaryStream;

class FolderItem {
public:
    // The item for an absolute path; none for an empty or relative path or one
    // holding a NUL byte. Repeated "/" and "." parts are folded and a trailing
    // "/" is dropped; ".." parts are kept as written.
    static std::optional<FolderItem> FromPath(std::string_view posixPath);

    // Whether name can name a child: not empty, not "." or "..", no "/" or NUL.
    static bool IsValidName(std::string_view name);

    // The item named name inside this one (which need not exist).
    // An invalid name (see IsValidName) throws fw::IOException.
    FolderItem Child(std::string_view name) const;
    // The child for a package item whose letter case may differ: the exact name
    // when it exists, else the first entry (in name order) whose name equals it
    // without regard to ASCII letter case, else the exact (missing) child.
    FolderItem ChildIgnoringCase(std::string_view name) const;
    // The folder holding this item; none for the root.
    std::optional<FolderItem> Parent() const;

    // The last part of the path; empty for the root.
    std::string Name() const;
    // The name as shown to the user: valid UTF-8 (bad bytes replaced), "/" for the root.
    std::string DisplayName() const;
    std::string POSIXPath() const { return path_; }
    std::string NativePath() const { return path_; }

    // Exists follows symbolic links (a dangling link does not exist).
    bool Exists() const;
    bool Directory() const;
    bool IsReadable() const;
    bool IsWriteable() const;
    // The file's length in bytes; 0 for a folder or a missing item.
    std::int64_t Length() const;

    // Number of entries in the folder (hidden ones included); 0 when not a folder.
    int Count() const;
    // Entry index (1 to Count) in byte order of the names; none out of range.
    // Each call reads the folder anew; loops over big folders use Items().
    std::optional<FolderItem> Item(int index) const;
    // All entries in byte order of the names.
    std::vector<FolderItem> Items() const;

    // Creates the folder; true when it exists as a folder afterwards.
    bool CreateAsFolder() const;
    // A new folder inside this one that only the user may enter (mode 0700),
    // named prefix and six characters no other entry has; none when it cannot
    // be made.
    std::optional<FolderItem> CreatePrivateFolder(std::string_view prefix) const;
    // Deletes a file, a symbolic link or an empty folder.
    bool Delete() const;
    // Moves this item to dest, or into dest under its own name when dest is an
    // existing folder. Never replaces an existing item; works across devices.
    bool MoveFileTo(const FolderItem &dest) const;
    // Copies this file, or this folder with everything in it, to dest, or into
    // dest under its own name when dest is an existing folder. A file that is
    // there already is replaced whole (written beside it, then renamed).
    bool CopyFileTo(const FolderItem &dest) const;
    // Moves the item into the user's freedesktop Trash (Trash.h): the home
    // trash, or on another file system a trash there that only the user can
    // read; never into folders under the current folder.
    bool MoveToTrash() const;

    // Seconds since 1904-01-01 local time; none when the item does not exist.
    std::optional<double> ModificationDate() const;
    // The birth time where the file system keeps one, else the modification date.
    std::optional<double> CreationDate() const;
    bool SetModificationDate(double seconds1904) const;

    // A new, empty file open for reading and writing at position 0; an existing
    // file is truncated, unless exclusive is set, which fails when anything is
    // there. Null when the file cannot be created (also for a folder).
    std::shared_ptr<BinaryStream> CreateBinaryFile(bool exclusive = false) const;
    // The existing file, for reading only or for reading and writing; null when
    // it cannot be opened or is a folder.
    std::shared_ptr<BinaryStream> OpenAsBinaryFile(bool readWrite) const;

    // errno of the last operation on this item that failed, 0 after a success.
    int LastErrorCode() const { return lastError_; }

    friend bool operator==(const FolderItem &a, const FolderItem &b) { return a.path_ == b.path_; }

private:
    explicit FolderItem(std::string normalizedPath) : path_(std::move(normalizedPath)) {}
    bool fail(int error) const;
    bool succeed() const;

    std::string path_;
    mutable int lastError_ = 0;
};

// Seconds since 1904-01-01 00:00:00 local time <-> seconds since the Unix epoch.
double UnixTimeToSeconds1904(double unixSeconds);
double Seconds1904ToUnixTime(double seconds1904);

} // namespace fw
