/*
 * Turns path texts into file items and answers name, date and temporary-file requests about them.
 * One walk, resolve, serves two purposes: QrnPathResolve only plans the item, while
 * QrnPathToFolderItem with create also makes the missing folders on the way. FileExists, FileAge
 * and FileSetDate given a path resolve it first and hand the item to their other overload. The
 * extension routines work on the text alone and cut at its last dot.
 */
#include "foundation/OrlanLapperPaths.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Random.h"

namespace OrlanLapper {
namespace {

enum class Walk { Plan, Create };

// The non-empty parts of path after lexical normalisation ("." and ".." folded),
// so a walk never steps outside the folders the text names.
std::vector<std::string> pathParts(const std::string &path) {
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos)
            end = normal.size();
        // Doubled or trailing slashes add no empty part: "/a/./b/../c/" folds to "/a/c/" and gives
        // "a" and "c".
        if (end > start)
            parts.push_back(normal.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// An existing item is returned at once; otherwise prefixes are tried from the longest to the
// shortest. For "/a/b/c.txt" with only /a present, depth 2 finds nothing, depth 1 finds /a, then b
// and c.txt are appended to it, and b is created under Walk::Create.
Item resolve(const std::string &path, Walk walk) {
    const Item item = fw::FolderItem::FromPath(path);
    if (!item)
        return std::nullopt;
    if (item->Exists())
        return item;
    const std::vector<std::string> parts = pathParts(path);
    // The shallowest prefix tried is the folder right below the root; the root alone never is.
    for (std::size_t depth = parts.size() > 0 ? parts.size() - 1 : 0; depth >= 1; --depth) {
        std::string prefix;
        for (std::size_t k = 0; k < depth; ++k)
            prefix += "/" + parts[k];
        Item folder = fw::FolderItem::FromPath(prefix);
        if (!folder || !folder->Exists())
            continue;
        for (std::size_t k = depth; k < parts.size(); ++k) {
            folder = folder->Child(parts[k]);
            // The last part is never created here. A folder that cannot be created ends the walk
            // with none, but those made before it stay.
            if (k + 1 < parts.size() && walk == Walk::Create && !folder->CreateAsFolder())
                return std::nullopt;
        }
        return folder;
    }
    return std::nullopt;
}

} // namespace

Item QrnPathToFolderItem(const std::string &path, bool create) {
    if (!create) {
        Item item = fw::FolderItem::FromPath(path);
        return item && item->Exists() ? item : std::nullopt;
    }
    return resolve(path, Walk::Create);
}

Item QrnPathResolve(const std::string &path) {
    return resolve(path, Walk::Plan);
}

std::string ExtractFileName(const std::string &path) {
    if (const Item item = QrnPathResolve(path))
        return item->Name();
    // With no item, as for a relative path, the name is cut from the text: "a/b.txt" gives
    // "b.txt".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string &path) {
    const Item item = QrnPathResolve(path);
    if (!item)
        throw fw::NilObjectException("ExtractFilePath: \"" + path + "\" names no item");
    const Item parent = item->Parent();
    if (!parent)
        throw fw::NilObjectException("ExtractFilePath: \"" + path + "\" has no parent folder");
    return parent->POSIXPath();
}

std::string ExtractFileExt(const std::string &path) {
    // The search covers folder names too, so "/a.b/c" gives ".b/c"; CreateTempFile has to allow
    // for this.
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ExtractFileBase(const std::string &path) {
    return path.substr(0, path.size() - ExtractFileExt(path).size());
}

std::string ChangeFileExt(const std::string &path, const std::string &ext) {
    // ext comes without its dot: "/x/a.txt" with "bak" gives "/x/a.bak", with an empty ext "/x/a".
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    const std::size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + suffix;
}

std::string IncludeTrailingPathDelimiter(const std::string &path) {
    return path + "/";
}

std::string ExpandFileName(const std::string &path) {
    return path;
}

bool FileExists(const Item &item) {
    return item && item->Exists();
}

bool FileExists(const std::string &path) {
    // Resolving can give an item for a file that is not there, so the other overload still has to
    // test for existence.
    return FileExists(QrnPathResolve(path));
}

double FileAge(const Item &item) {
    if (!item)
        throw fw::NilObjectException("FileAge: no item");
    const std::optional<double> date = item->ModificationDate();
    if (!date)
        throw fw::NilObjectException("FileAge: " + item->POSIXPath() + " does not exist");
    return *date;
}

double FileAge(const std::string &path) {
    return FileAge(QrnPathResolve(path));
}

void FileSetDate(const Item &item, double seconds1904) {
    // Tested first so that a missing item and a refused change raise different exceptions.
    if (!item || !item->Exists())
        throw fw::NilObjectException("FileSetDate: no such item");
    if (!item->SetModificationDate(seconds1904))
        throw fw::IOException("FileSetDate: cannot set the date of " + item->POSIXPath());
}

void FileSetDate(const std::string &path, double seconds1904) {
    FileSetDate(QrnPathResolve(path), seconds1904);
}

std::string CreateTempFile(const std::string &path) {
    // Makes the missing folders; of the item itself only the parent folder is used.
    const Item item = QrnPathToFolderItem(path, true);
    const Item folder = item ? item->Parent() : std::nullopt;
    if (!folder)
        throw fw::NilObjectException("CreateTempFile: \"" + path + "\" gives no folder");
    std::string ext = ExtractFileExt(path);
    // A "." in a folder name only (the file has none) would put a "/" into the new name.
    if (ext.find('/') != std::string::npos)
        ext.clear();
    // A clash with an existing file draws a new name; the bound only stops a folder
    // that refuses every name from looping for ever.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = GetTempName() + ext;
        if (!fw::FolderItem::IsValidName(name))
            break;
        const fw::FolderItem child = folder->Child(name);
        if (const auto stream = child.CreateBinaryFile(true)) {
            stream->Close();
            return child.POSIXPath();
        }
        // Only a name that is taken leads to another draw; any other error ends in the exception
        // below.
        if (child.LastErrorCode() != EEXIST)
            break;
    }
    throw fw::NilObjectException("CreateTempFile: cannot create a file in " + folder->POSIXPath());
}

std::string GetTempName() {
    std::string name;
    for (int piece = 0; piece < 4; ++piece) {
        if (piece == 2)
            name += '-';
        // Only the low byte of each draw is kept; its two digits and the terminating zero fill the
        // buffer exactly.
        const auto value = static_cast<unsigned>(fw::Rnd() * 65536.0);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", value & 0xffu);
        name += digits;
    }
    return name;
}

} // namespace OrlanLapper
