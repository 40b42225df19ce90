/*
 * Translates between a job's video code and its display text by scanning one small table in either
 * direction; the first matching row wins.
 */
#include "app/VideoKind.h"

#include "platform/framework/Text.h"

namespace VideoKind {

namespace {
struct Kind {
    const char *code;
    const char *text;
};
constexpr Kind kKinds[] = {{"kVdM", "ムービー"}, {"kVdV", "ミュージックビデオ"}, {"kVdT", "テレビ番組"}};
} // namespace

std::string TextForCode(const std::string &code) {
    for (const Kind &k : kKinds)
        if (fw::TextEquals(code, k.code))
            return k.text;
    return {};
}

std::string CodeForText(const std::string &text) {
    // Here the text must match exactly, letter case included.
    for (const Kind &k : kKinds)
        if (text == k.text)
            return k.code;
    return {};
}

} // namespace VideoKind
