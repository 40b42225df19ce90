// Conversions of the title text and the in-memory title edits, without files.
#include "tagwright/TitleText.h"
#include "tests/tagwright/TagwrightTestSupport.h"

#include <gtest/gtest.h>

using namespace tagwright;
using twtest::Bytes;

namespace {

Bytes asBytes(const std::vector<std::uint8_t> &v) {
    return Bytes(v.begin(), v.end());
}

Bytes utf8ToUnits(const Bytes &in) {
    // The input goes in with its size, so a zero byte in it is converted like any other character.
    std::vector<std::uint8_t> out;
    utf8ucs(out, reinterpret_cast<const std::uint8_t *>(in.data()), in.size());
    return asBytes(out);
}

Bytes unitsToUtf8(const Bytes &in) {
    std::vector<std::uint8_t> out;
    ucs2utf8(out, reinterpret_cast<const std::uint8_t *>(in.data()), in.size());
    return asBytes(out);
}

// A parsed file in memory whose title entry holds `text` (sizes as a file would have them).
mp4_info infoWithTitle(const Bytes &text, std::uint32_t type = 1) {
    mp4_info info;
    info.found = true;
    info.uuid.entries = std::vector<mtdt_entry>(4);
    std::uint32_t entriesBytes = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        mtdt_entry &e = (*info.uuid.entries)[i];
        // The four entries share the text but only index 2 gets `type`; the others are 10, 11 and
        // 13, so none of them can pass for the title.
        e.type = i == 2 ? type : 10 + static_cast<std::uint32_t>(i);
        e.text.assign(text.begin(), text.end());
        e.length = static_cast<std::uint16_t>(10 + e.text.size());
        entriesBytes += e.length;
    }
    // 34 is the atom header (8), the uuid (16) and the MTDT header (10). With a 6-byte text each
    // entry is 16 long, which gives atom_size 98, mtdt_size 74 and moov_size 1098.
    info.uuid.atom_size = 34 + entriesBytes;
    info.uuid.mtdt_size = info.uuid.atom_size - 24;
    info.moov_size = 1000 + info.uuid.atom_size;
    return info;
}

const mtdt_entry &title(const mp4_info &info) {
    return (*info.uuid.entries)[2];
}

} // namespace

TEST(TagwrightText, Utf8ToUtf16) {
    struct Case {
        const char *what;
        Bytes in, units;
    };
    // Split literals such as "\x80" "a" stop the hex escape from swallowing the letter. In the C3
    // 41 case the lead gives 3 << 6 = 0xC0, and the 'A' is used up without adding its bits. A
    // sequence cut off by the end yields no unit at all.
    const std::vector<Case> cases = {
        {"ascii and terminator", Bytes("abc\0", 4), Bytes("\0a\0b\0c\0\0", 8)},
        {"two bytes", "\xC3\xA9", Bytes("\x00\xE9", 2)},
        {"three bytes", "\xE3\x81\x82", "\x30\x42"},
        {"above U+FFFF becomes a blank", "\xF0\x9D\x84\x9E", Bytes("\0 ", 2)},
        {"stray continuation skipped",
         "\x80"
         "a",
         Bytes("\0a", 2)},
        {"impossible lead skipped",
         "\xFF"
         "a",
         Bytes("\0a", 2)},
        {"non-continuation consumed as one",
         "\xC3"
         "A",
         Bytes("\x00\xC0", 2)},
        {"sequence cut off by the end", "a\xE3\x81", Bytes("\0a", 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8ToUnits(c.in), c.units) << c.what;
}

TEST(TagwrightText, Utf16ToUtf8) {
    struct Case {
        const char *what;
        Bytes units, out;
    };
    // Surrogates are not joined: D834 and DD1E become three bytes each, so a character above
    // U+FFFF comes out as six bytes instead of four.
    const std::vector<Case> cases = {
        {"ascii", Bytes("\0A", 2), "A"},
        {"two bytes", Bytes("\x00\xE9", 2), "\xC3\xA9"},
        {"three bytes", "\x30\x42", "\xE3\x81\x82"},
        {"surrogates one by one", "\xD8\x34\xDD\x1E", "\xED\xA0\xB4\xED\xB4\x9E"},
        {"last odd byte ignored", Bytes("\0A\0", 3), "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unitsToUtf8(c.units), c.out) << c.what;
}

TEST(TagwrightText, FixBadTitleRepairsOnlyWidenedUtf8) {
    struct Case {
        const char *what;
        Bytes stored;
        int result;
        Bytes after;
    };
    // Widened means that each UTF-8 byte was stored as its own 16-bit unit: 00E3 0081 0082 stands
    // for E3 81 82, which is U+3042. A single unit above 00FF, as in the mixed case, is enough to
    // leave the title alone.
    const std::vector<Case> cases = {
        {"widened UTF-8 of U+3042", Bytes("\x00\xE3\x00\x81\x00\x82\x00\x00", 8), 1,
         Bytes("\x30\x42\x00\x00", 4)},
        {"correct Japanese", Bytes("\x30\x42\x30\x44\x00\x00", 6), 0, Bytes("\x30\x42\x30\x44\x00\x00", 6)},
        {"plain ASCII", Bytes("\0H\0i\0\0", 6), 0, Bytes("\0H\0i\0\0", 6)},
        {"odd length", Bytes("\x00\xE3\x00", 3), 0, Bytes("\x00\xE3\x00", 3)},
        {"Latin-1 mixed with a wide unit", Bytes("\x00\xE9\x30\x42", 4), 0, Bytes("\x00\xE9\x30\x42", 4)},
    };
    for (const Case &c : cases) {
        mp4_info info = infoWithTitle(c.stored);
        const mp4_info before = info;
        EXPECT_EQ(fix_bad_title(info), c.result) << c.what;
        EXPECT_EQ(asBytes(title(info).text), c.after) << c.what;
        // Signed, because a repair shrinks the text: the first case goes from 8 to 4 bytes, so the
        // delta is -4. The entry length must go from 18 to 14 and atom_size from 106 to 102, with
        // the MTDT and moov sizes following by the same amount.
        const auto delta =
            static_cast<std::int64_t>(c.after.size()) - static_cast<std::int64_t>(c.stored.size());
        EXPECT_EQ(title(info).length, title(before).length + delta) << c.what;
        EXPECT_EQ(info.uuid.atom_size, before.uuid.atom_size + delta) << c.what;
        EXPECT_EQ(info.uuid.mtdt_size, before.uuid.mtdt_size + delta) << c.what;
        EXPECT_EQ(static_cast<std::int64_t>(info.moov_size),
                  static_cast<std::int64_t>(before.moov_size) + delta)
            << c.what;
    }
}

TEST(TagwrightText, SetTitleAndItsLengthLimit) {
    // 10 header bytes + 2 per unit, closing U+0000 included, must stay within 65535.
    const std::string longest(32761, 'a');
    struct Case {
        const char *what;
        std::string title;
        int result;
        std::size_t textBytes; // stored text afterwards
    };
    // The longest title takes (32761 + 1) * 2 = 65524 bytes, and 65534 with the header; one more
    // unit makes 65536. A refused title leaves the old 6 bytes in place.
    const std::vector<Case> cases = {
        {"abc", "abc", 1, 8},
        {"empty", "", 1, 2},
        {"above U+FFFF", "\xF0\x9D\x84\x9E", 1, 4},
        {"longest that fits", longest, 1, 65524},
        {"one unit too long", longest + "a", -1, 6},
    };
    for (const Case &c : cases) {
        mp4_info info = infoWithTitle(Bytes("\0H\0i\0\0", 6));
        // The check made beforehand has to agree with what set_title then does.
        EXPECT_EQ(title_entry_fits(c.title), c.result == 1) << c.what;
        EXPECT_EQ(set_title(info, c.title), c.result) << c.what;
        EXPECT_EQ(title(info).text.size(), c.textBytes) << c.what;
        EXPECT_EQ(title(info).length, 10 + c.textBytes) << c.what;
    }
    mp4_info info = infoWithTitle(Bytes("\0H\0i\0\0", 6));
    set_title(info, "\xF0\x9D\x84\x9E");
    EXPECT_EQ(asBytes(title(info).text), Bytes("\0 \0\0", 4));
}

TEST(TagwrightText, TitleEntryIsTheFirstOfTypeOne) {
    EXPECT_EQ(get_title(infoWithTitle(Bytes("\0H\0i\0\0\0x", 8))), "Hi"); // stops at U+0000
    EXPECT_EQ(get_title(infoWithTitle(Bytes("\0H\0i", 4))), "Hi");        // or at the end

    // Two entries of type 1: only the first may be read or changed. The replaced text is also 2
    // bytes long, so the sizes stay right.
    mp4_info two = infoWithTitle(Bytes("\0A", 2));
    (*two.uuid.entries)[3].type = 1;
    (*two.uuid.entries)[3].text = {0, 'B'};
    EXPECT_EQ(set_title(two, "C"), 1);
    EXPECT_EQ(get_title(two), "C");
    EXPECT_EQ(asBytes((*two.uuid.entries)[3].text), Bytes("\0B", 2));

    // Without an entry of type 1, set_title returns 0, which callers can tell from the -1 for a
    // title that is too long.
    mp4_info none = infoWithTitle(Bytes("\0H", 2), 7);
    EXPECT_EQ(get_title(none), std::nullopt);
    EXPECT_EQ(set_title(none, "x"), 0);
    EXPECT_EQ(fix_bad_title(none), 0);
}
