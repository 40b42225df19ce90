/*
 * Converts title text between UTF-8 and big-endian UTF-16 and edits the title entry held in an
 * mp4_info, in memory only. set_title and fix_bad_title both look up the entry, build its new text
 * and pass it to replaceEntryText, which keeps the enclosing sizes in step. The mp4_info must come
 * from a successful parseMP4, and a change reaches the file only when replaceTitle is called
 * afterwards.
 */
#include "tagwright/TitleText.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace tagwright {

namespace {

constexpr std::uint32_t kTitleEntryType = 1;

// Writes the high byte first. Bits above the lowest 16 would be lost, so utf8ucs replaces larger
// values before calling.
void putUnit(std::vector<std::uint8_t> &out, std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
    out.push_back(static_cast<std::uint8_t>(unit));
}

// The first entry of type 1; only that one is ever read or changed.
template <typename Atom> auto *titleEntry(Atom &atom) {
    using Entry = std::remove_reference_t<decltype(atom.entries->front())>;
    // Points into atom.entries itself, so it is valid only while that vector is neither resized
    // nor reset.
    Entry *found = nullptr;
    if (atom.entries) {
        for (Entry &entry : *atom.entries) {
            if (entry.type == kTitleEntryType) {
                found = &entry;
                break;
            }
        }
    }
    return found;
}

// Puts `text` into the title entry and moves the entry length, the atom size, the MTDT
// size and moov's size by the change. Refuses (false, nothing changed) when any of
// them would overflow its field.
bool replaceEntryText(mp4_info &info, mtdt_entry &entry, std::vector<std::uint8_t> text) {
    const std::size_t newLength = kEntryHeaderBytes + text.size();
    if (newLength > kMaxEntryLength)
        return false;
    // Signed, because a shorter text gives a negative change. Going from 6 to 10 bytes of text
    // gives +4: entry length 16 to 20, atom size 90 to 94, MTDT size 66 to 70, and moov grows by 4
    // as well.
    const auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(entry.text.size());
    const std::int64_t atomSize = std::int64_t{info.uuid.atom_size} + delta;
    const std::int64_t mtdtSize = std::int64_t{info.uuid.mtdt_size} + delta;
    const std::int64_t moovSize = static_cast<std::int64_t>(info.moov_size) + delta;
    const auto fits32 = [](std::int64_t v) {
        return v >= 0 && v <= std::int64_t{std::numeric_limits<std::uint32_t>::max()};
    };
    if (!fits32(atomSize) || !fits32(mtdtSize) || moovSize < atomSize ||
        (info.moov_header == 8 && !fits32(moovSize)))
        return false;

    // Assignments start only after the last check, so a refusal cannot leave some sizes moved and
    // others not.
    entry.text = std::move(text);
    entry.length = static_cast<std::uint16_t>(newLength);
    info.uuid.atom_size = static_cast<std::uint32_t>(atomSize);
    info.uuid.mtdt_size = static_cast<std::uint32_t>(mtdtSize);
    info.moov_size = static_cast<std::uint64_t>(moovSize);
    return true;
}

} // namespace

// `expected` counts the continuation bytes still due and `value` gathers their bits, six at a
// time. E6 97 A5 starts with 6, becomes 0x197 and then 0x65E5, written as 65 E5.
std::size_t utf8ucs(std::vector<std::uint8_t> &out, const std::uint8_t *text, std::size_t count) {
    out.clear();
    int expected = 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = text[i];
        if (expected > 0) {
            // Whatever comes is taken as the next continuation byte; only a real one
            // adds its bits.
            value <<= 6;
            if ((b & 0xC0) == 0x80)
                value |= b & 0x3F;
            // F0 9F 98 80 gives 0x1F600, which does not fit one unit, so the whole character
            // becomes a single space.
            if (--expected == 0)
                putUnit(out, value > 0xFFFF ? 0x0020 : value);
        } else if (b < 0x80) {
            putUnit(out, b);
        } else if ((b & 0xF8) == 0xF0) {
            expected = 3;
            value = b & 0x07;
        } else if ((b & 0xF0) == 0xE0) {
            expected = 2;
            value = b & 0x0F;
        } else if ((b & 0xE0) == 0xC0) {
            expected = 1;
            value = b & 0x1F;
        }
    }
    return out.size();
}

std::size_t ucs2utf8(std::vector<std::uint8_t> &out, const std::uint8_t *text, std::size_t count) {
    out.clear();
    // Three bytes per unit is the worst case, so the buffer does not grow in the loop.
    out.reserve(count / 2 * 3);
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const std::uint32_t unit = (std::uint32_t{text[i]} << 8) | text[i + 1];
        if (unit < 0x80) {
            out.push_back(static_cast<std::uint8_t>(unit));
        } else if (unit < 0x800) {
            // 0xE9 is split into its upper bits, 3, and its lower six, 0x29, giving C3 A9.
            out.push_back(static_cast<std::uint8_t>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
        }
    }
    return out.size();
}

// The stored bytes 00 C3 00 A9 have the low bytes C3 A9, which convert to the single unit 00 E9.
std::vector<std::uint8_t> fix_bad_utf8(const std::vector<std::uint8_t> &text) {
    std::vector<std::uint8_t> lowBytes;
    lowBytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        lowBytes.push_back(text[i + 1]);
    std::vector<std::uint8_t> repaired;
    utf8ucs(repaired, lowBytes.data(), lowBytes.size());
    return repaired;
}

std::optional<std::string> get_title(const mp4_info &info) {
    const mtdt_entry *entry = titleEntry(info.uuid);
    if (!entry)
        return std::nullopt;
    std::vector<std::uint8_t> utf8;
    ucs2utf8(utf8, entry->text.data(), entry->text.size());
    // Without a NUL the search returns the end, and the whole text is the title.
    const auto nul = std::find(utf8.begin(), utf8.end(), std::uint8_t{0});
    return std::string(utf8.begin(), nul);
}

// Runs the same conversion as set_title, closing NUL included, so both agree on the length. For
// plain ASCII the limit is 32761 characters: 10 + 2 * 32762 = 65534.
bool title_entry_fits(std::string_view title) {
    std::vector<std::uint8_t> bytes(title.begin(), title.end());
    bytes.push_back(0);
    std::vector<std::uint8_t> text;
    return kEntryHeaderBytes + utf8ucs(text, bytes.data(), bytes.size()) <= kMaxEntryLength;
}

int set_title(mp4_info &info, std::string_view title) {
    mtdt_entry *entry = titleEntry(info.uuid);
    if (!entry)
        return 0;
    // The title's own bytes and its terminating NUL, which becomes the closing U+0000.
    std::vector<std::uint8_t> bytes(title.begin(), title.end());
    bytes.push_back(0);
    std::vector<std::uint8_t> text;
    utf8ucs(text, bytes.data(), bytes.size());
    return replaceEntryText(info, *entry, std::move(text)) ? 1 : -1;
}

int fix_bad_title(mp4_info &info) {
    mtdt_entry *entry = titleEntry(info.uuid);
    if (!entry)
        return 0;
    const std::vector<std::uint8_t> &text = entry->text;
    // An even size guarantees that text[i + 1] exists in the loop below.
    if (text.size() % 2 != 0)
        return 0;
    bool allHighZero = true;
    bool anyLowHigh = false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        allHighZero = allHighZero && text[i] == 0;
        anyLowHigh = anyLowHigh || text[i + 1] >= 0x80;
    }
    // Pure ASCII and empty text have no low byte of 0x80 or more and are left alone, as the
    // conversion would give the same units.
    if (!allHighZero || !anyLowHigh)
        return 0;
    // The repaired text is never longer than the old one, since a low byte yields at most one
    // unit.
    return replaceEntryText(info, *entry, fix_bad_utf8(text)) ? 1 : 0;
}

} // namespace tagwright
