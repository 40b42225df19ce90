#pragma once
// The text of a preset file as the preset editor handles it: item blocks
// renumbered, line ends made CRLF, and the characters Shift_JIS cannot hold
// found before anything is written.
#include <string>
#include <string_view>
#include <vector>

namespace PresetText {

// Every "[Item" (anywhere, letter case ignored) becomes "[Item" + k, counting
// from 0, followed by the text from its first "]" on; what stood between
// "[Item" and that "]" is dropped. A "[Item" with no "]" before the next one
// (or the end) is not a block header: it and its text stay as they are and
// take no number. The text before the first "[Item" is kept.
std::string ReNumbering(std::string_view text);

// Every line end (CR, LF or CRLF) as CRLF.
std::string ToCRLF(std::string_view text);

// The distinct characters of a UTF-8 text that Shift_JIS cannot hold, in the
// order they first occur.
std::vector<std::string> CharactersNotInShiftJIS(std::string_view text);

} // namespace PresetText
