#pragma once
// One track to send to a portable player: the file, its size and title, and
// the tags that go with it. Empty texts and zero numbers are not sent.
#include <cstdint>
#include <string>

class NjbTrackQrn {
public:
    // The file (POSIX path), its size in bytes and its title. The size is the
    // file's real 64-bit length; players that take 32-bit sizes refuse a file
    // of 4 GiB or more.
    void SetFile(const std::string &fullpath, std::uint64_t filesize, const std::string &title) {
        path_ = fullpath;
        size_ = filesize;
        title_ = title;
    }
    const std::string &Path() const { return path_; }
    std::uint64_t FileSize() const { return size_; }
    const std::string &Title() const { return title_; }

    std::string Artist;
    std::string Album;
    std::string Genre;
    std::uint32_t Year = 0;
    std::uint32_t TrackNumber = 0;

private:
    std::string path_;
    std::uint64_t size_ = 0;
    std::string title_;
};
