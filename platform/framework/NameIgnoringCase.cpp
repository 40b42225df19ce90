/*
 * Tries the name as written and reads the folder only when accept refuses that path. Matches are
 * gathered first and offered to accept once the iteration is over.
 */
#include "platform/framework/NameIgnoringCase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/framework/AsciiCase.h"

namespace fw {

namespace fs = std::filesystem;

std::optional<std::string> FindNameIgnoringCase(const std::string &folder, std::string_view name,
                                                const std::function<bool(const std::string &path)> &accept) {
    // A slash would let the lookup reach outside the folder itself.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    const fs::path base(folder);
    if (accept((base / name).string()))
        return std::string(name);
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code forms end the loop instead of throwing; names found before an error remain
    // candidates.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsIgnoringCase(entry, name))
            names.push_back(std::move(entry));
    }
    // Directory iteration has no fixed order; sorting makes the choice repeatable.
    std::sort(names.begin(), names.end());
    for (std::string &entry : names)
        if (accept((base / entry).string()))
            // cppcheck-suppress returnStdMoveLocal ; entry is an element of names, not a local
            return std::move(entry);
    return std::nullopt;
}

} // namespace fw
