#pragma once
// A private home for tests: HOME and the XDG folders point into a fresh
// temporary folder while the object lives; the variables are put back and the
// folder removed with everything in it at the end.
#include <filesystem>
#include <list>
#include <optional>
#include <string>

#include "tests/support/TempFolder.h"

namespace vmtest {

// Where the XDG folders lie below the temporary folder. HOME is always "home".
struct HomeLayout {
    std::string config = "home/.config";
    std::string data = "home/.local/share";
    std::optional<std::string> runtime; // XDG_RUNTIME_DIR, made; left alone when none
};

class IsolatedHome {
public:
    explicit IsolatedHome(const std::string &prefix, const HomeLayout &layout = {}) : folder_(prefix) {
        std::filesystem::create_directories(home());
        setEnv("HOME", home().string());
        setEnv("XDG_CONFIG_HOME", (root() / layout.config).string());
        setEnv("XDG_DATA_HOME", (root() / layout.data).string());
        if (layout.runtime) {
            std::filesystem::create_directories(root() / *layout.runtime);
            setEnv("XDG_RUNTIME_DIR", (root() / *layout.runtime).string());
        }
    }
    // The variables go back in the reverse order they were set, before the folder goes.
    ~IsolatedHome() {
        while (!env_.empty())
            env_.pop_back();
    }
    IsolatedHome(const IsolatedHome &) = delete;
    IsolatedHome &operator=(const IsolatedHome &) = delete;

    std::filesystem::path root() const { return folder_.path(); }
    std::filesystem::path home() const { return root() / "home"; }

    // Sets (or, with none, unsets) one more variable for the life of the home.
    void setEnv(const char *name, const std::optional<std::string> &value) { env_.emplace_back(name, value); }

private:
    TempFolder folder_;
    std::list<ScopedEnv> env_;
};

} // namespace vmtest
