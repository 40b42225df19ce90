/*
 * Maps a video kind between its code, its queue text, its menu index and its library word, all
 * read from one table. Codes are matched through fw::TextEquals, queue texts byte for byte.
 */
#include "media/VideoKind.h"

#include "platform/framework/Text.h"

namespace VideoKind {

namespace {
struct Kind {
    const char *code;
    const char *text;
    const char *word;
};
// The order is part of the contract: row 0 is menu index 1. The index routines use a literal 3, so
// a new row needs those changed too.
constexpr Kind kKinds[] = {{"kVdM", "ムービー", "Movie"},
                           {"kVdV", "ミュージックビデオ", "Music Video"},
                           {"kVdT", "テレビ番組", "TV Show"}};
} // namespace

std::string TextForCode(const std::string &code) {
    for (const Kind &k : kKinds)
        if (fw::TextEquals(code, k.code))
            return k.text;
    return {};
}

std::string CodeForText(const std::string &text) {
    for (const Kind &k : kKinds)
        if (text == k.text)
            return k.code;
    return {};
}

std::string CodeForIndex(int index) {
    return index >= 1 && index <= 3 ? kKinds[index - 1].code : "";
}

// "kvdt" matches the third row, i = 2, and gives 3.
int IndexForCode(const std::string &code) {
    for (int i = 0; i < 3; ++i)
        if (fw::TextEquals(code, kKinds[i].code))
            return i + 1;
    return 0;
}

std::string WordFor(const std::string &videoType) {
    for (const Kind &k : kKinds)
        if (fw::TextEquals(videoType, k.code) || videoType == k.text)
            return k.word;
    return {};
}

} // namespace VideoKind
