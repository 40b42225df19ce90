/*
 * Unpacks a zip archive in two passes, so a bad name, an odd item type or too large a declared
 * size refuses the archive before anything is written. readEntries turns the archive's directory
 * into a list of Entry values with cleaned paths and reduced modes; ExtractZip then walks that
 * list in archive order, makes the parent folders and hands each link or file to its extractor.
 * One Unpacking value carries the byte count, buffer and cancel flag along. Errors travel as
 * strings, empty meaning success, and the first one ends the run, with what was already unpacked
 * left in place.
 */
#include "platform/archive/ZipExtract.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/framework/FileDescriptor.h"

namespace archive {

namespace {

enum class Kind { Folder, File, Link };

struct Entry {
    // The position in the archive, not in the entries list: skipped items make the two differ.
    zip_uint64_t index = 0;
    std::string path; // relative, "/"-separated, no empty, "." or ".." parts
    Kind kind = Kind::File;
    mode_t mode = 0;
    zip_uint64_t size = 0;
};

constexpr std::size_t kChunk = 64 * 1024;
// extractLink tests this before each append of at most one chunk, so its text never grows beyond
// 4096 + 65536 bytes.
constexpr std::size_t kMaxLinkTarget = 4096;

std::vector<std::string> parts(const std::string &name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A slash at the very end gives one last empty part, which is dropped: "a//./b/" becomes "a"
    // and "b". ".." is kept, so that CheckEntryName can see it.
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".")
            out.push_back(std::move(part));
        start = slash + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string> &p) {
    std::string out;
    for (const std::string &s : p)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

bool skipped(const std::vector<std::string> &p) {
    // Leaves out the metadata macOS adds to archives: the __MACOSX folder and the "._" companion
    // files. The empty test comes first because front and back need a part; it also drops names
    // such as "./".
    return p.empty() || p.front() == "__MACOSX" || p.back().rfind("._", 0) == 0;
}

std::string errnoText(const std::string &what, int error) {
    return what + ": " + std::strerror(error);
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// Makes every folder of rel (a path below root) that is missing.
std::string makeFolders(const std::string &root, const std::vector<std::string> &p, std::size_t count) {
    // Handles the first count parts of p: for a, b, c and a count of 2 it makes root/a and
    // root/a/b. The root itself is not made and must exist.
    std::string path = root;
    for (std::size_t i = 0; i < count; ++i) {
        path += "/" + p[i];
        // Tries first and looks afterwards, so a folder that exists already is no error. The mode
        // is private for now; ExtractZip sets the final one for folders that have an entry of
        // their own.
        if (::mkdir(path.c_str(), 0700) == 0)
            continue;
        const int error = errno;
        struct stat st {};
        // stat follows links, so a link to a folder passes as a folder. Anything else in the way
        // is reported as "not a directory" instead of the less helpful "file exists".
        if (error != EEXIST || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return errnoText(joined({p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i + 1)}),
                             error == EEXIST ? ENOTDIR : error);
    }
    return {};
}

// What an archive may ask for: read and run for everyone, write for the owner
// only; no set-id or sticky bit and no write for the group or others.
mode_t permissions(mode_t mode, Kind kind) {
    // The mask also removes the file type bits. A file with 04777 ends as 0755 and one with 0444
    // as 0644, since the owner's read and write are added back.
    mode &= 0755;
    return kind == Kind::Folder ? (mode | 0700) : (mode | 0600);
}

} // namespace

std::string CheckEntryName(const std::string &name) {
    if (name.empty())
        return "empty entry name";
    if (name.front() == '/')
        return "absolute entry name " + name;
    // Compares whole parts, so "a/../b" is refused while "a..b" is an ordinary name. extractLink
    // applies the same rule to link targets.
    for (const std::string &p : parts(name))
        if (p == "..")
            return "entry " + name + " leaves the folder";
    return {};
}

namespace {

// Every entry's path, kind, mode and size, each name checked before anything
// is written: "" or why the whole archive is refused.
std::string readEntries(zip_t *za, const ExtractLimits &limits, std::vector<Entry> &entries) {
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // Tested before the loop, so an archive with a huge directory costs neither time nor memory
    // for its entries.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.MaxEntries)
        return "too many entries";
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return "unreadable entry";
        const std::string name = st.name;
        if (std::string why = CheckEntryName(name); !why.empty())
            return why;
        const std::vector<std::string> p = parts(name);
        if (skipped(p))
            continue;
        Entry e;
        e.index = static_cast<zip_uint64_t>(i);
        e.path = joined(p);
        // An entry without a known size counts as 0 bytes, and extractFile then refuses it as soon
        // as it yields data.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        const bool unixMade = zip_file_get_external_attributes(za, e.index, 0, &opsys, &attributes) == 0 &&
                              opsys == ZIP_OPSYS_UNIX;
        // Archives made on Unix keep the st_mode in the upper 16 bits: 0x81A40000 gives 0100644, a
        // regular file with 0644. For other systems the bits mean something else, so mode stays 0
        // and only a trailing slash marks a folder.
        const mode_t mode = unixMade ? static_cast<mode_t>(attributes >> 16) : 0;
        const bool folderName = name.back() == '/';
        if (folderName || (unixMade && S_ISDIR(mode)))
            e.kind = Kind::Folder;
        else if (unixMade && S_ISLNK(mode))
            e.kind = Kind::Link;
        else if (!unixMade || S_ISREG(mode) || (mode & S_IFMT) == 0)
            e.kind = Kind::File;
        else
            return "entry " + name + " is neither file, folder nor link";
        // An entry that carries no permission bits gets the usual defaults rather than a mode of
        // nearly nothing.
        e.mode =
            (unixMade && (mode & 0777)) ? permissions(mode, e.kind) : (e.kind == Kind::Folder ? 0755 : 0644);
        if (e.kind == Kind::File)
            declared += e.size;
        entries.push_back(std::move(e));
    }
    // Judges the sizes the archive claims, which costs no unpacking; extractFile counts the real
    // bytes again, as a claim may be false.
    if (declared > limits.MaxTotalBytes)
        return "archive unpacks to more than the limit";
    return {};
}

// What the entries being unpacked share.
struct Unpacking {
    // A reference to the caller's limits, which must outlive the run.
    const ExtractLimits &limits;
    // May be null, for a run that cannot be cancelled.
    const std::atomic<bool> *cancel;
    std::uint64_t total = 0; // bytes the files so far unpacked to
    std::vector<char> buffer = std::vector<char>(kChunk);

    bool Cancelled() const { return cancel && cancel->load(); }
};

// Makes the link entry e at target. Its text must be a relative path without
// a ".." part, so the link can only lead further into the folder. "" or why not.
std::string extractLink(Unpacking &u, zip_file_t *in, const Entry &e, const std::string &target) {
    std::string linkTarget;
    zip_int64_t n = 0;
    while ((n = zip_fread(in, u.buffer.data(), u.buffer.size())) > 0 && linkTarget.size() <= kMaxLinkTarget)
        linkTarget.append(u.buffer.data(), static_cast<std::size_t>(n));
    // An embedded zero byte is refused because symlink takes a C string and would use only the
    // part before it, not the text that was checked.
    if (n < 0 || linkTarget.empty() || linkTarget.size() > kMaxLinkTarget ||
        linkTarget.find('\0') != std::string::npos || !CheckEntryName(linkTarget).empty())
        return "link " + e.path + " leads out of the folder";
    if (::symlink(linkTarget.c_str(), target.c_str()) != 0)
        return errnoText(e.path, errno);
    return {};
}

// Writes the file entry e as a new file at target (never through a link or
// over an item), unpacking no more than it declares nor, with the files
// before it, than the limit. "" or why not.
std::string extractFile(Unpacking &u, std::unique_ptr<zip_file_t, FileCloser> in, const Entry &e,
                        const std::string &target) {
    // O_EXCL makes a second entry with the same path fail as existing. The file is private to the
    // owner until its content is complete.
    fw::FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen())
        return errnoText(e.path, errno);
    std::uint64_t written = 0;
    std::string error;
    for (;;) {
        // Asked once per chunk of at most 64 KiB, so a large file can be stopped midway.
        if (u.Cancelled()) {
            error = "cancelled";
            break;
        }
        const zip_int64_t n = zip_fread(in.get(), u.buffer.data(), u.buffer.size());
        if (n < 0) {
            error = "cannot read entry " + e.path + ": " + zip_file_strerror(in.get());
            break;
        }
        if (n == 0)
            break;
        written += static_cast<std::uint64_t>(n);
        u.total += static_cast<std::uint64_t>(n);
        // Checked before the write, so the chunk that breaks a limit never reaches the disk: with
        // 100 bytes declared, a first read of 4096 ends here.
        if (written > e.size || u.total > u.limits.MaxTotalBytes) {
            error = "entry " + e.path + " unpacks to more than it declares";
            break;
        }
        if (const int failed = fw::WriteAll(fd.get(), u.buffer.data(), static_cast<std::size_t>(n))) {
            error = errnoText(e.path, failed);
            break;
        }
    }
    // Unlike the mode given to open, fchmod is not reduced by the umask, so the file gets exactly
    // e.mode.
    if (error.empty() && ::fchmod(fd.get(), e.mode) != 0)
        error = errnoText(e.path, errno);
    // Some file systems report a failed write only at close, so its result counts, but it does not
    // hide an earlier error.
    if (const int closed = fd.Close(); closed != 0 && error.empty())
        error = errnoText(e.path, closed);
    // Closed by hand because the deleter would throw the result away; release keeps the deleter
    // from closing it a second time.
    if (error.empty() && zip_fclose(in.release()) != 0)
        error = "entry " + e.path + " is damaged";
    return error;
}

} // namespace

ExtractResult ExtractZip(const std::string &zipFile, const std::string &folder, const ExtractLimits &limits,
                         const std::atomic<bool> *cancel) {
    ExtractResult result;
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(zipFile.c_str(), ZIP_RDONLY, &openError));
    if (!za) {
        // zip_open gives only a code here. The text made from it belongs to the zip_error_t, so it
        // is copied into the result before zip_error_fini.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        result.Error = std::string("not a zip archive: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return result;
    }
    std::vector<Entry> entries;
    if (std::string why = readEntries(za.get(), limits, entries); !why.empty()) {
        result.Error = why;
        return result;
    }

    Unpacking unpacking{limits, cancel};
    // Points into entries, which must not grow or move from here on.
    std::vector<const Entry *> folders;
    for (const Entry &e : entries) {
        if (unpacking.Cancelled()) {
            result.Error = "cancelled";
            return result;
        }
        const std::vector<std::string> p = parts(e.path);
        // For "a/b/c.txt" this is 2, for a folder entry all its parts. Entries without a part were
        // left out by readEntries, so the subtraction cannot go below zero.
        const std::size_t parents = e.kind == Kind::Folder ? p.size() : p.size() - 1;
        if (std::string error = makeFolders(folder, p, parents); !error.empty()) {
            result.Error = error;
            return result;
        }
        const std::string target = folder + "/" + e.path;
        if (e.kind == Kind::Folder) {
            folders.push_back(&e);
            ++result.Entries;
            continue;
        }
        std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(za.get(), e.index, 0));
        if (!in) {
            result.Error = "cannot read entry " + e.path + ": " + zip_strerror(za.get());
            return result;
        }
        result.Error = e.kind == Kind::Link ? extractLink(unpacking, in.get(), e, target)
                                            : extractFile(unpacking, std::move(in), e, target);
        if (!result.Error.empty())
            return result;
        ++result.Entries;
    }
    // Folder modes last, so a folder without write permission still got its items.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (::chmod((folder + "/" + (*it)->path).c_str(), (*it)->mode) != 0) {
            // The walk is backwards, so a folder listed after its parent gets its mode before the
            // parent does.
            result.Error = errnoText((*it)->path, errno);
            return result;
        }
    result.Ok = true;
    return result;
}

} // namespace archive
