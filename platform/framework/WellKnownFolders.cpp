/*
 * Works out each location afresh on every call from the environment, the password database,
 * user-dirs.dirs or the running program's link, so a changed variable shows at the next call.
 * Folders without a setting of their own are built by adding names below Home, while the bundle
 * folders climb up from ExecutableFile. A missing starting folder passes through childOf and
 * ancestor as none, so lookups chain without a test at each step. The shared state is the
 * program-file override, guarded by its lock.
 */
#include "platform/framework/WellKnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fw::SpecialFolder {
namespace {

// An environment variable that holds an absolute path; empty or relative counts as unset.
std::optional<FolderItem> fromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return FolderItem::FromPath(value);
}

std::optional<FolderItem> childOf(const std::optional<FolderItem> &folder,
                                  std::initializer_list<const char *> names) {
    if (!folder)
        return std::nullopt;
    FolderItem item = *folder;
    for (const char *name : names)
        item = item.Child(name);
    return item;
}

// Stops early with none when an item on the way up has no parent.
std::optional<FolderItem> ancestor(std::optional<FolderItem> item, int levels) {
    for (int i = 0; i < levels && item; ++i)
        item = item->Parent();
    return item;
}

// The value of key in user-dirs.dirs ("$HOME/…" or an absolute path in double
// quotes, as xdg-user-dirs writes it); none when absent or of another form.
std::optional<FolderItem> userDir(const char *key, const char *fallback) {
    // Stays none when no home is known; "$HOME" lines are then skipped, while absolute ones still
    // work.
    const std::optional<FolderItem> home = Home();
    if (const auto config = Preferences()) {
        std::ifstream in(config->Child("user-dirs.dirs").POSIXPath());
        std::string line;
        const std::string prefix = std::string(key) + "=\"";
        while (std::getline(in, line)) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            std::string value;
            bool closed = false;
            // A backslash makes the next character literal, so \" does not end the value; a line
            // that never closes its quote is skipped.
            for (std::size_t i = prefix.size(); i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    value += line[++i];
                } else if (line[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value += line[i];
                }
            }
            if (!closed)
                continue;
            // "$HOME" counts only as a whole name. With home /home/u, "$HOME/Media" gives /home/u
            // + /Media, since substr(5) keeps the slash; "$HOMEWORK" is not expanded.
            if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
                if (!home)
                    continue;
                value = home->POSIXPath() + value.substr(5);
            }
            if (auto item = FolderItem::FromPath(value)) {
                // A directory set to the home folder itself means "not used"; fall back.
                if (!(home && *item == *home))
                    return item;
            }
        }
    }
    return childOf(home, {fallback});
}

// Guards executableOverride, which SetExecutableFile may change while another thread reads it.
std::mutex executableLock;
std::optional<FolderItem> executableOverride;

} // namespace

std::optional<FolderItem> Home() {
    if (auto home = fromEnvironment("HOME"))
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd *result = nullptr;
    // The call returns 0 with a null result when the user has no entry, so both are tested. pw_dir
    // points into buffer, so the item is made while buffer still lives.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return FolderItem::FromPath(result->pw_dir);
    return std::nullopt;
}

std::optional<FolderItem> Preferences() {
    if (auto config = fromEnvironment("XDG_CONFIG_HOME"))
        return config;
    return childOf(Home(), {".config"});
}

std::optional<FolderItem> Documents() {
    return userDir("XDG_DOCUMENTS_DIR", "Documents");
}
std::optional<FolderItem> Desktop() {
    return userDir("XDG_DESKTOP_DIR", "Desktop");
}
// The Desktop item may name a folder that is not there, hence the look at the disk before it is
// chosen.
std::optional<FolderItem> DesktopOrHome() {
    if (auto desktop = Desktop(); desktop && desktop->Directory())
        return desktop;
    return Home();
}
std::optional<FolderItem> Music() {
    return userDir("XDG_MUSIC_DIR", "Music");
}

std::optional<FolderItem> Temporary() {
    if (auto temp = fromEnvironment("TMPDIR"))
        return temp;
    return FolderItem::FromPath("/tmp");
}

std::optional<FolderItem> Trash() {
    if (auto data = fromEnvironment("XDG_DATA_HOME"))
        return data->Child("Trash");
    return childOf(Home(), {".local", "share", "Trash"});
}

std::optional<FolderItem> Applications() {
    if (auto apps = fromEnvironment("VIDMORI_APPLICATIONS_DIR"))
        return apps;
    return childOf(Home(), {"Applications"});
}

std::optional<FolderItem> ExecutableFile() {
    {
        std::lock_guard<std::mutex> hold(executableLock);
        if (executableOverride)
            return executableOverride;
    }
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        // readlink cuts a long path silently and adds no terminating zero. A result that fills the
        // buffer (4096 of 4096) may be cut, so the read is repeated with 8192; only a shorter one
        // is known to be whole.
        if (static_cast<std::size_t>(n) < buffer.size())
            return FolderItem::FromPath(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

void SetExecutableFile(const std::optional<FolderItem> &file) {
    std::lock_guard<std::mutex> hold(executableLock);
    executableOverride = file;
}

std::optional<FolderItem> ApplicationBundle() {
    return ancestor(ExecutableFile(), 3);
}
std::optional<FolderItem> BundleContents() {
    return ancestor(ExecutableFile(), 2);
}
std::optional<FolderItem> BundleResources() {
    return childOf(BundleContents(), {"Resources"});
}
// For /opt/Vidmori.app/Contents/MacOS/vidmori the four steps are MacOS, Contents, Vidmori.app and
// /opt.
std::optional<FolderItem> ApplicationFolder() {
    return ancestor(ExecutableFile(), 4);
}

} // namespace fw::SpecialFolder
