#pragma once
// Line files of the settings layer: reading a file as byte lines (CR, LF or
// CRLF), writing lines through a temporary file and a rename, and the folders
// under the user's Preferences folder.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/OrlanLapperPaths.h"

namespace settings {

// The lines of a file as the bytes in it, without their line ends; none when the
// file cannot be opened, is not a regular file, is larger than
// fw::kMaxDocumentBytes, or reading it fails part-way.
std::optional<std::vector<std::string>> ReadLineBytes(const fw::FolderItem &file);
// The lines of bytes (CR, LF or CRLF ends), without their line ends.
std::vector<std::string> SplitLineBytes(std::string bytes);

// Hands out the lines of a file one by one; past the end every line is empty.
class LineReader {
public:
    explicit LineReader(std::vector<std::string> lines) : mLines(std::move(lines)) {}
    std::string Next() { return mPos < mLines.size() ? mLines[mPos++] : std::string(); }
    bool HasMore() const { return mPos < mLines.size(); }

private:
    std::vector<std::string> mLines;
    std::size_t mPos = 0;
};

// A value with every CR and LF replaced by a blank, so one value is one line.
std::string OneLine(std::string_view value);

// Writes each line followed by LF into a temporary file beside file and renames
// it over file. The lines are bytes as they go into the file; line breaks in
// them become blanks. False (file untouched) when anything fails.
bool WriteLinesReplacing(const fw::FolderItem &file, const std::vector<std::string> &lines);

// base / names..., each level created when missing; none when a level cannot be
// made (or base is none).
OrlanLapper::Item MakeFolders(const OrlanLapper::Item &base, std::initializer_list<std::string_view> names);

// The user's Preferences folder / "Quorin Utilities" / names..., created.
OrlanLapper::Item PreferencesFolder(std::initializer_list<std::string_view> names);

// Shift_JIS bytes of a UTF-8 text for the files that keep Shift_JIS lines; a
// character Shift_JIS cannot hold becomes "?" and sets *lossy.
std::string ToShiftJISBytes(std::string_view utf8, bool *lossy);
// UTF-8 text of Shift_JIS bytes; a byte sequence that is not Shift_JIS becomes U+FFFD.
std::string FromShiftJISBytes(std::string_view bytes);

} // namespace settings
