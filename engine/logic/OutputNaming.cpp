/*
 * Turns arbitrary text into names that fit the file system, and keeps a process-wide set of the
 * paths already handed out. CandidateName builds on FitFileName and TruncateUtf8, while PathTaken
 * combines a look at the disk with a look into the set. One mutex guards the set, and an entry
 * stays in it until its PathReservation is destroyed.
 */
#include "engine/logic/OutputNaming.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/vfs.h>

#include <mutex>
#include <set>

namespace engine {

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

std::mutex gReservedMutex;
// Takes no lock itself: callers hold gReservedMutex for as long as they use the set.
std::set<std::string> &reserved() {
    static std::set<std::string> paths;
    return paths;
}

} // namespace

bool IsFatFileSystem(const std::string &folderPath) {
    struct statfs fs {};
    if (::statfs(folderPath.c_str(), &fs) != 0)
        return false;
    return static_cast<long>(fs.f_type) == kMsdosMagic || static_cast<long>(fs.f_type) == kExfatMagic;
}

std::string SanitizeFileName(const std::string &name, bool fat) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        bool bad = c == '/' || c == '\0';
        if (fat)
            bad = bad || u < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
                  c == '\\' || c == '|';
        out += bad ? '_' : c;
    }
    // Works from the end and stops at the first other character: "a. ." becomes "a___", while the
    // dot in "a.b" stays.
    if (fat)
        for (std::size_t i = out.size(); i > 0 && (out[i - 1] == ' ' || out[i - 1] == '.'); --i)
            out[i - 1] = '_';
    return out;
}

std::string TruncateUtf8(const std::string &text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text[cut] is the first byte dropped. For "aé" (3 bytes) with maxBytes 2 it is a continuation
    // byte, so cut falls to 1 and "a" is left.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string FitFileName(const std::string &base, const std::string &suffix, const std::string &ext,
                        std::size_t maxBytes) {
    // Must come before the subtraction, which is unsigned and would wrap round.
    if (suffix.size() + ext.size() > maxBytes)
        return {};
    const std::size_t room = maxBytes - suffix.size() - ext.size();
    // ext only takes up room here and is left for the caller to append: with "_00" and ".mp4", 248
    // of 255 bytes remain for base.
    return TruncateUtf8(base, room) + suffix;
}

std::string CandidateName(const std::string &base, int k, const std::string &ext) {
    std::string suffix;
    if (k > 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "_%02d", k - 1);
        suffix = digits;
    }
    return FitFileName(base, suffix, ext);
}

PathReservation::~PathReservation() {
    std::lock_guard<std::mutex> lock(gReservedMutex);
    reserved().erase(path_);
}

std::shared_ptr<PathReservation> ReservePath(const std::string &path) {
    std::lock_guard<std::mutex> lock(gReservedMutex);
    if (!reserved().insert(path).second)
        return nullptr;
    return std::shared_ptr<PathReservation>(new PathReservation(path));
}

bool IsPathReserved(const std::string &path) {
    std::lock_guard<std::mutex> lock(gReservedMutex);
    return reserved().count(path) != 0;
}

bool PathTaken(const std::string &path) {
    struct stat st {};
    // IsPathReserved locks gReservedMutex, so this must not be called with that mutex held.
    return ::lstat(path.c_str(), &st) == 0 || IsPathReserved(path);
}

} // namespace engine
