#pragma once
// Path texts and file items in the style of a classic runtime library's
// file-name functions. Paths are absolute POSIX path texts; a relative or
// empty path resolves to none.
//
// Only the routines that create files (CreateTempFile here, FileCreate in
// OrlanLapperBinary.h) and QrnPathToFolderItem with create set make missing
// folders. The queries (ExtractFileName, ExtractFilePath, FileExists, FileAge,
// FileSetDate) resolve through QrnPathResolve, which gives the same item
// without creating anything.
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"

namespace OrlanLapper {

using Item = std::optional<fw::FolderItem>;

// The item for path. An existing file or folder is given as it is. Otherwise,
// with create false, none. With create true, the deepest existing folder on the
// path is looked for (down to the folder right below the root, never the root
// itself), the missing folders below it are created one by one from the top,
// and the item for the last part is returned without creating it. None when no
// such folder exists or a folder cannot be created.
Item QrnPathToFolderItem(const std::string &path, bool create);
// The item QrnPathToFolderItem(path, true) would give, creating nothing: the
// item for path when it exists or when some folder on its way (below the root)
// exists; none otherwise.
Item QrnPathResolve(const std::string &path);

// The name of the item path resolves to; when none, the last "/"-separated
// part of path (empty when path ends with "/").
std::string ExtractFileName(const std::string &path);
// The POSIX path of the folder holding the item path resolves to. Throws
// fw::NilObjectException when path resolves to none or the item is the root.
std::string ExtractFilePath(const std::string &path);
// "." and the text after the last "." of the whole path; empty without ".".
std::string ExtractFileExt(const std::string &path);
// path without its ExtractFileExt part.
std::string ExtractFileBase(const std::string &path);
// A non-empty ext gets "." put in front; without "." in path, path + ext;
// otherwise the last "." of path and all after it are replaced by ext.
std::string ChangeFileExt(const std::string &path, const std::string &ext);
// path followed by "/", always.
std::string IncludeTrailingPathDelimiter(const std::string &path);
// path unchanged.
std::string ExpandFileName(const std::string &path);

bool FileExists(const Item &item);
bool FileExists(const std::string &path);

// Modification date in seconds since 1904 (local time). Throws
// fw::NilObjectException for none or a missing item.
double FileAge(const Item &item);
double FileAge(const std::string &path);
// Sets the modification date. Throws fw::NilObjectException for none or a
// missing item, fw::IOException when the system refuses.
void FileSetDate(const Item &item, double seconds1904);
void FileSetDate(const std::string &path, double seconds1904);

// Creates an empty file with a fresh random name (GetTempName and the path's
// extension) in the folder of path and returns its POSIX path. Never replaces
// a file: a name that is taken is drawn again. Missing folders are created.
// Throws fw::NilObjectException when path gives no folder or the file cannot
// be created.
std::string CreateTempFile(const std::string &path);
// Nine characters: four hexadecimal digits, "-", four hexadecimal digits
// (upper case), drawn with fw::Rnd.
std::string GetTempName();

} // namespace OrlanLapper
