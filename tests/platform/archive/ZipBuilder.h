#pragma once
// Test support: writes small zip archives with libzip, entries with the Unix
// mode bits a test chooses (names are written as given, "../x" included).
#include <zip.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

struct ZipEntry {
    std::string Name; // a name ending in "/" is a folder
    std::string Data; // file content, or the target of a link
    std::uint32_t Mode = S_IFREG | 0644;
    bool UnixMade = true; // false: no Unix attributes (as made on another system)

    static ZipEntry File(std::string name, std::string data, std::uint32_t perms = 0644) {
        return {std::move(name), std::move(data), S_IFREG | perms, true};
    }
    static ZipEntry Folder(std::string name, std::uint32_t perms = 0755) {
        return {std::move(name), {}, S_IFDIR | perms, true};
    }
    static ZipEntry Link(std::string name, std::string target) {
        return {std::move(name), std::move(target), S_IFLNK | 0777, true};
    }
};

inline void WriteZip(const std::filesystem::path &file, const std::vector<ZipEntry> &entries) {
    int error = 0;
    zip_t *za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        throw std::runtime_error("zip_open failed");
    for (const ZipEntry &e : entries) {
        zip_int64_t index = -1;
        if (!e.Name.empty() && e.Name.back() == '/') {
            index = zip_dir_add(za, e.Name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t *src = zip_source_buffer(za, e.Data.data(), e.Data.size(), 0);
            index = src ? zip_file_add(za, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0 && src)
                zip_source_free(src);
        }
        if (index < 0) {
            zip_discard(za);
            throw std::runtime_error("cannot add " + e.Name);
        }
        if (e.UnixMade)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(e.Mode) << 16);
        else
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("zip_close failed");
    }
}

} // namespace ziptest
