#pragma once
// Copying a file into a folder under a name no other file has, the way a
// library takes in a file: the data goes into a hidden temporary file of the
// folder (shared extents where the file system clones, else a copy inside
// the kernel) and is then given the first free name of "base.ext",
// "base 2.ext", "base 3.ext", … without ever replacing a file.
#include <optional>
#include <string>

namespace musiclibrary {

// The path of the copy; none (and nothing left behind) when the source cannot
// be read or the copy cannot be written.
[[nodiscard]] std::optional<std::string> CopyIntoFolder(const std::string &source, const std::string &folder);
// The same with the name the copy is to have instead of the source's.
[[nodiscard]] std::optional<std::string> CopyIntoFolder(const std::string &source, const std::string &folder,
                                                        const std::string &name);

} // namespace musiclibrary
