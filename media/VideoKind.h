#pragma once
// The video kind of a job: the code the job keeps ("kVdM", "kVdV", "kVdT")
// and the text its queue row shows. Codes are compared without regard to case;
// anything else, empty included, shows as empty text and reads back as "".
#include <string>

namespace VideoKind {

std::string TextForCode(const std::string &code);
std::string CodeForText(const std::string &text);

// The tag editor's menu: index 1, 2, 3 for "kVdM", "kVdV", "kVdT" (letter
// case ignored), 0 for none or anything else; and back (other indexes give "").
std::string CodeForIndex(int index);
int IndexForCode(const std::string &code);

// The word by which the music library knows a kind: "Movie", "Music Video" or
// "TV Show" for a code (letter case ignored) or a queue text; empty otherwise.
std::string WordFor(const std::string &videoType);

} // namespace VideoKind
