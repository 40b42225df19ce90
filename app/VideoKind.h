#pragma once
// The video kind of a job: the code the job keeps ("kVdM", "kVdV", "kVdT")
// and the text its queue row shows. Codes are compared without regard to case;
// anything else, empty included, shows as empty text and reads back as "".
#include <string>

namespace VideoKind {

std::string TextForCode(const std::string &code);
std::string CodeForText(const std::string &text);

} // namespace VideoKind
