#pragma once
// A stand-in for a program the desktop layer starts (an opener, a file
// manager, an application): a shell script that records the arguments it was
// started with, one a line, and moves the record into place whole, so a test
// never reads half of it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace vmtest {

class RecordingProgram {
public:
    explicit RecordingProgram(const std::filesystem::path &folder, const std::string &name = "opener")
        : path_(folder / name), record_(folder / (name + ".args")) {
        std::filesystem::create_directories(folder);
        const std::string record = quoted(record_.string());
        std::ofstream(path_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << record
                             << ".part\nmv " << record << ".part " << record << "\n";
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }

    const std::filesystem::path &path() const { return path_; }

    // The arguments of its run, waiting up to `timeout` for it; none when it did not run.
    std::optional<std::vector<std::string>>
    arguments(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        WaitUntil([this] { return ran(); }, timeout);
        std::ifstream in(record_);
        if (!in)
            return std::nullopt;
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }
    bool ran() const {
        std::error_code ec;
        return std::filesystem::exists(record_, ec);
    }
    // Forgets an earlier run.
    void clear() const {
        std::error_code ec;
        std::filesystem::remove(record_, ec);
    }

private:
    // In single quotes for the script, a single quote written as '\''.
    static std::string quoted(const std::string &text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    std::filesystem::path path_;
    std::filesystem::path record_;
};

} // namespace vmtest
