/*
 * Finds iPods by looking for a control folder at the root of each mounted volume. The roots come
 * from an override folder or from the system's mount table, whose text is split into mount points,
 * unescaped and narrowed to removable locations; the caller passes such a list on to the iPod
 * search. Nothing is cached between calls.
 */
#include "platform/musiclibrary/iPodVolumes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/framework/NameIgnoringCase.h"

namespace iPodVolumes {

namespace {

namespace fs = std::filesystem;

constexpr const char *kControlFolder = "iPod_Control";

// The mount table writes blank, tab, line feed and backslash as "\ooo".
std::string decodeMountField(const std::string &field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound i + 3 < size keeps all three digit reads inside the field; a backslash without
        // three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A value of 0 or above 255, such as "\777"
            // = 511, fits no path byte, so the text is kept undecoded.
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value > 0 && value < 256) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool removableMountPoint(const std::string &path) {
    // The length test refuses the bare base: "/mnt/" is no volume, "/mnt/ipod" is one.
    for (const char *base : {"/media/", "/run/media/", "/mnt/"})
        if (path.starts_with(base) && path.size() > std::char_traits<char>::length(base))
            return true;
    return false;
}

bool holdsControlFolder(const fs::path &root) {
    return fw::FindNameIgnoringCase(root.string(), kControlFolder,
                                    [](const std::string &path) {
                                        std::error_code ec;
                                        return fs::exists(path, ec);
                                    })
        .has_value();
}

std::string displayName(const std::string &root) {
    std::string trimmed = root;
    // Trailing slashes go first, or "/media/u/IPOD/" would give an empty name instead of "IPOD".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

std::vector<std::string> MountPointsFromTable(const std::string &table) {
    std::vector<std::string> points;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (fields >> device >> mountPoint)
            points.push_back(decodeMountField(mountPoint));
    }
    return points;
}

std::vector<std::string> MountedVolumeRoots() {
    std::vector<std::string> roots;
    const char *stand = std::getenv("VIDMORI_VOLUMES_DIR");
    if (stand && stand[0] == '/') {
        std::error_code ec;
        for (fs::directory_iterator it(stand, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                roots.push_back(it->path().string());
        // Directory iteration has no fixed order, so the name order has to be made here.
        std::sort(roots.begin(), roots.end());
        return roots;
    }
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    table << in.rdbuf();
    for (const std::string &point : MountPointsFromTable(table.str()))
        if (removableMountPoint(point) && std::find(roots.begin(), roots.end(), point) == roots.end())
            roots.push_back(point);
    return roots;
}

std::vector<Volume> FindiPods(const std::vector<std::string> &roots) {
    std::vector<Volume> found;
    for (const std::string &root : roots) {
        std::error_code ec;
        // equivalent compares the folders themselves, so another spelling of "/" or a link to it
        // is skipped too. With the error code, a root that has vanished is passed over instead of
        // throwing.
        if (root.empty() || fs::equivalent(root, "/", ec) || !fs::is_directory(root, ec))
            continue;
        if (holdsControlFolder(root))
            found.push_back({displayName(root), root});
    }
    return found;
}

} // namespace iPodVolumes
