#pragma once
// Finding an item whose letter case may differ from the name the program asks
// for (package items, bundle programs, device folders: the original file system
// ignored case): the exact name first, then an entry whose name differs from it
// only in ASCII letter case.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The name of the entry of folder that stands for name: name itself when accept
// takes folder/name, else the first entry, in byte order of the names, that
// equals name but for ASCII letter case and that accept takes. None when no entry
// fits or the folder cannot be read. accept is given the entry's path.
std::optional<std::string> FindNameIgnoringCase(const std::string &folder, std::string_view name,
                                                const std::function<bool(const std::string &path)> &accept);

} // namespace fw
