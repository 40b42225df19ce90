#pragma once
// A file type of the program: a name by which code refers to it and the
// file-name extensions it stands for. A type without extensions ("any") takes
// every file. The Mac type and creator codes are kept for callers that want
// them; nothing on this platform reads them.
#include <string>
#include <vector>

namespace fw {

struct FileType {
    std::string Name;
    std::vector<std::string> Extensions; // each with its leading dot, e.g. ".vjb"
    std::string MacType;
    std::string MacCreator;
    // What the file choosers show the user; the name when empty.
    std::string Caption;

    // Whether a file of this name belongs to the type (extension compared
    // without regard to ASCII letter case).
    bool Matches(const std::string &fileName) const;
    // The Qt file-dialog filter, e.g. "変換設定ファイル (*.vjb)".
    std::string DialogFilter() const;
};

} // namespace fw
