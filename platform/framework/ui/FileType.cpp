/*
 * Tests file names against a type's extensions and builds the filter text for Qt's file dialogs;
 * both skip empty extensions.
 */
#include "platform/framework/ui/FileType.h"

#include <algorithm>
#include <cctype>

#include "platform/framework/Text.h"

namespace fw {

bool FileType::Matches(const std::string &fileName) const {
    if (Extensions.empty())
        return true;
    return std::any_of(Extensions.begin(), Extensions.end(),
                       [&](const std::string &ext) { return !ext.empty() && EndsWithText(fileName, ext); });
}

std::string FileType::DialogFilter() const {
    std::string patterns;
    for (const auto &ext : Extensions) {
        if (ext.empty())
            continue;
        // A space goes between patterns only: ".a" and ".b" give "*.a *.b".
        if (!patterns.empty())
            patterns += ' ';
        patterns += '*';
        patterns += ext;
    }
    if (patterns.empty())
        patterns.push_back('*');
    // With neither caption, name nor extensions the result is "Files (*)".
    std::string filter = !Caption.empty() ? Caption : Name.empty() ? std::string("Files") : Name;
    filter.append(" (").append(patterns).append(")");
    return filter;
}

} // namespace fw
