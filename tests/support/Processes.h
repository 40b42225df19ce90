#pragma once
// The running processes as a test sees them in /proc: one file of each (its
// command line, its stat line) by process id. A process that ends while it is
// looked at is left out, and so is a zombie, whose command line reads empty.
#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"

namespace vmtest {

inline std::vector<std::pair<pid_t, std::string>> ProcessFiles(const std::string &name) {
    std::vector<std::pair<pid_t, std::string>> found;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string text;
        try {
            text = readFile(it->path() / name);
        } catch (const std::exception &) {
            continue; // the process ended while its file was read (ESRCH)
        }
        if (!text.empty())
            found.emplace_back(static_cast<pid_t>(std::stol(pid)), std::move(text));
    }
    return found;
}

} // namespace vmtest
