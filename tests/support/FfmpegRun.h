#pragma once
// ffmpeg as a child program of a test: making media and checking it, and
// copies of the program itself where a test needs an ffmpeg of its own.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace vmtest {

// Runs "ffmpeg -nostdin -v error -y ARGS" (ARGS as the shell reads them);
// true when it exits with 0.
inline bool ffmpeg(const std::string &args) {
    return std::system(("ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The system's ffmpeg program as PATH finds it, links followed; empty when none.
inline std::filesystem::path systemFFmpeg() {
    const char *path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "ffmpeg";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return std::filesystem::canonical(candidate, ec);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

// A copy of the system's ffmpeg at to (folders made as needed), runnable by its
// owner: a program of its own that answers as an ffmpeg. False when there is
// no system ffmpeg or the copy failed.
inline bool copyOfFFmpeg(const std::filesystem::path &to) {
    const std::filesystem::path from = systemFFmpeg();
    std::error_code ec;
    if (from.empty())
        return false;
    std::filesystem::create_directories(to.parent_path(), ec);
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec))
        return false;
    std::filesystem::permissions(to, std::filesystem::perms::owner_all, ec);
    return !ec;
}

} // namespace vmtest
