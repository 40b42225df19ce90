#pragma once
// File names the engine makes for a job's output and temporary files.
//
// Names come from outside (a movie's file name, a title, a template), so each is
// made fit before use: "/" and NUL never appear; on a FAT-family destination
// (vfat, exfat) the characters FAT forbids are replaced too; and the name is
// shortened, at a character boundary, so the name with its extension fits the
// file system's limit (255 bytes). The numbered suffix of the collision rule is
// kept whole when a long name is shortened, so every candidate is a new name.
//
// Names handed out are reserved within the program until the job that holds the
// reservation lets go, so two windows that expand at the same moment never pick
// the same output or temporary name.
#include <cstddef>
#include <memory>
#include <string>

namespace engine {

inline constexpr std::size_t kMaxNameBytes = 255;

// True when folderPath lies on a vfat/msdos or exfat file system.
bool IsFatFileSystem(const std::string &folderPath);
// The name with "/" and NUL replaced by "_"; with fat also " * : < > ? \ | and
// control characters, and trailing blanks and dots.
std::string SanitizeFileName(const std::string &name, bool fat);
// The first bytes of text, at most maxBytes, never cutting a UTF-8 character.
std::string TruncateUtf8(const std::string &text, std::size_t maxBytes);
// base shortened so that base + suffix + ext is at most maxBytes (and base at
// most maxBytes), followed by suffix. Empty when not even suffix + ext fit.
std::string FitFileName(const std::string &base, const std::string &suffix, const std::string &ext,
                        std::size_t maxBytes = kMaxNameBytes);

// Candidate k of the output-name collision rule: base (k = 0), then base_00,
// base_01, ... base_99, base_100, ..., each fitted with FitFileName. Empty when
// not even the suffix and ext fit.
std::string CandidateName(const std::string &base, int k, const std::string &ext);

// A held name; the reservation ends when the last copy is dropped.
class PathReservation {
public:
    ~PathReservation();
    PathReservation(const PathReservation &) = delete;
    PathReservation &operator=(const PathReservation &) = delete;
    const std::string &Path() const { return path_; }

private:
    friend std::shared_ptr<PathReservation> ReservePath(const std::string &path);
    explicit PathReservation(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// Reserves path; null when it is reserved already.
std::shared_ptr<PathReservation> ReservePath(const std::string &path);
bool IsPathReserved(const std::string &path);
// An entry of that name exists (a dangling link counts) or the path is reserved.
bool PathTaken(const std::string &path);

} // namespace engine
