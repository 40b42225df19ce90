// Web addresses out of text, Internet shortcuts and web location files, and
// link files that are damaged or hostile.
#include "foundation/LinkFiles.h"
#include "tests/support/Mp4Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using LinkFiles::WebAddress;

using vmtest::be32;

// A resource-file image as a web location file's data fork holds it: a 16-byte
// header whose first word is the data area's offset, then (at that offset) each
// resource as a length word and its bytes, then a dummy map.
std::string resourceImage(const std::vector<std::string> &resources, std::uint32_t dataOffset = 256) {
    // Only the first header word carries a value. The other three stay zero, so an image built
    // here gives a reader nothing but the data offset to go by.
    std::string image = be32(dataOffset) + be32(0) + be32(0) + be32(0);
    // Pads from the 16 header bytes up to the data area. An offset of 16 adds nothing, and a
    // smaller one would cut the header itself, so callers must pass 16 or more.
    image.resize(dataOffset, '\0');
    for (const std::string &r : resources)
        image += be32(static_cast<std::uint32_t>(r.size())) + r;
    // With a single resource, whatever looks for a second length word lands in these zero bytes
    // and reads a length of 0.
    return image + std::string(30, '\0');
}

// Serves both as the plain good case and as the source of the truncated and altered copies further
// down, so a change to its address must be matched in the web location cases.
const std::string kXmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>URL</key>
	<string>http://example.com/movie.mov</string>
</dict>
</plist>
)";

// python3 -c "import plistlib; plistlib.dumps({'URL': 'https://example.com/a.mp4'}, fmt=plistlib.FMT_BINARY)"
const std::string kBinaryPlist(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x53\x55\x52\x4c\x5f\x10\x19\x68\x74\x74\x70\x73\x3a\x2f\x2f"
    "\x65"
    "\x78\x61\x6d\x70\x6c\x65\x2e\x63\x6f\x6d\x2f\x61\x2e\x6d\x70\x34\x08\x0b\x0f\x00\x00\x00\x00\x00\x00\x01"
    "\x01"
    "\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x2b",
    78);
// The same with an integer under "URL": plistlib.dumps({'URL': 5}, fmt=plistlib.FMT_BINARY)
const std::string kBinaryPlistNumber(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x53\x55\x52\x4c\x10\x05\x08\x0b\x0f\x00\x00\x00\x00\x00\x00"
    "\x01"
    "\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11",
    52);

TEST(LinkFiles, TextYieldsOneWebAddressWithoutControlCharacters) {
    struct Case {
        std::string text;
        std::optional<std::string> address;
    };
    // The case with an embedded zero byte needs an explicit length of 12: ten characters of
    // address, the zero and the "c". Without it the string would end at the zero and the cut would
    // go untested.
    const std::vector<Case> cases = {
        {"http://example.com/a.mov", "http://example.com/a.mov"},
        {"see HTTPS://Example.com/x?y=1&z=2 for more", "HTTPS://Example.com/x?y=1&z=2"},
        {"first http://a/1 then https://b/2", "http://a/1"},
        {"then https://b/2 and http://a/1", "https://b/2"},
        {"http://a/b\r\n", "http://a/b"},
        {"http://a/b\tc", "http://a/b"},
        {std::string("http://a/b\0c", 12), "http://a/b"},
        {"<a href=\"http://a/b\">", "http://a/b"},
        {"http://例え.jp/動画", "http://例え.jp/動画"},
        // Direction overrides, zero-width characters and the byte order mark go.
        {"http://evil.example/\u202Emov.exe", "http://evil.example/mov.exe"},
        {"https://exa\u200Bmple.com/\u200D\u2066a\u2069\uFEFF", "https://example.com/a"},
        {"http://a/\u00ADb\u061C\U000E0041", "http://a/b"},
        {"http://", "http://"},
        {"ftp://example.com/a.mov", std::nullopt},
        {"httpx://example.com", std::nullopt},
        {"", std::nullopt},
        {"http://a/\xff\xfe", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebAddress(c.text), c.address) << c.text;
}

TEST(LinkFiles, InternetShortcutTakesTheFirstUrlLine) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"[InternetShortcut]\r\nURL=http://x/y\r\n", "http://x/y"},
        {"[InternetShortcut]\nurl=https://x/y\nURL=http://other/\n", "https://x/y"},
        {"[DEFAULT]\rBASEURL=http://base/\r[InternetShortcut]\rURL=http://x/\r", "BASEhttp://base/"},
        {"URL=http://x/URL=y", "http://x/URL=y"},
        {"[InternetShortcut]\r\nIconIndex=0\r\n", ""},
        {"", ""},
        {std::string("\0\0URL=\0", 7), std::string("\0\0\0", 3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkFiles::InternetShortcutText(c.bytes), c.text) << c.bytes;
}

// One entry point tells the forms apart by content. In a resource image the second resource is the
// address, so the first may hold anything, even nothing. A property list must be a dictionary with
// a string under "URL". Whatever fits no form gives empty text, not an error.
TEST(LinkFiles, WebLocationFilesInTheirThreeForms) {
    struct Case {
        const char *what;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"XML property list", kXmlPlist, "http://example.com/movie.mov"},
        {"binary property list", kBinaryPlist, "https://example.com/a.mp4"},
        {"resource image", resourceImage({"first", "http://res/two"}), "http://res/two"},
        {"resource image, data area right after the header", resourceImage({"", "http://x/"}, 16),
         "http://x/"},
        {"URL not a string", kBinaryPlistNumber, ""},
        {"top object an array", "<plist><array><string>http://x/</string></array></plist>", ""},
        {"no URL key", "<plist><dict><key>Other</key><string>http://x/</string></dict></plist>", ""},
        {"text", "just some text", ""},
        {"empty", "", ""},
        {"resource image with one resource", resourceImage({"http://only/"}), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkFiles::WebLocationText(c.bytes), c.text) << c.what;
}

TEST(LinkFiles, ResourceImageOffsetsAndLengthsAreBoundedByTheBytes) {
    // The data area starts at 256, so the first length word is at 256, "abc" at 260, the second
    // length word at 263 and the address at 267. The sums in the cases below cut at these points.
    const std::string good = resourceImage({"abc", "http://x/"});
    struct Case {
        const char *what;
        std::string bytes;
    };
    // The huge values sit near the top of their range, where a careless bounds check would wrap:
    // 0xFFFFFFF0 plus 16 is 0 in 32 bits. The shortened copy keeps 5 of the 9 address bytes, and
    // the result must be empty, not the partial address.
    std::vector<Case> cases = {
        {"data area past the end", be32(0xFFFFFFF0) + std::string(40, 'a')},
        {"first length past the end", be32(16) + std::string(12, '\0') + be32(0xFFFFFFFF) + "abc"},
        {"second length past the end", good.substr(0, 256 + 4 + 3) + be32(0x7FFFFFFF) + "http://x/"},
        {"second data cut short", good.substr(0, 256 + 4 + 3 + 4 + 5)},
        {"three bytes", "\0\0\0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkFiles::WebLocationResourceImageText(c.bytes), "") << c.what;
}

// Every truncation of each good file gives its address or none, and every
// single-byte change gives text no longer than the bytes; never a crash or a
// read outside the bytes.
TEST(LinkFiles, DamagedWebLocationFilesGiveTheirAddressOrNone) {
    // Placing the data area at 16 keeps the image at 64 bytes, so the loops spend their time on
    // meaningful bytes and not on padding.
    const std::string resource = resourceImage({"a", "http://x/"}, 16);
    for (const std::string &good : {kXmlPlist, kBinaryPlist, resource}) {
        const std::string address = LinkFiles::WebLocationText(good);
        // The loops below compare against this address. Were it empty, the truncation check would
        // only show that nothing is ever found.
        ASSERT_FALSE(address.empty());
        // Lengths run from 0 to one byte short of the whole. A cut late in the file can leave the
        // address complete, which is why both outcomes pass, but a partial address never does.
        for (std::size_t n = 0; n < good.size(); ++n) {
            const std::string text = LinkFiles::WebLocationText(good.substr(0, n));
            EXPECT_TRUE(text.empty() || text == address) << n << " bytes of " << address << ": " << text;
        }
        for (std::size_t i = 0; i < good.size(); ++i) {
            // Zero, 0x7F and 0xFF drive length and offset bytes to their extremes, including
            // values that turn negative if read as signed.
            for (unsigned char v : {0x00, 0x7F, 0xFF}) {
                std::string bad = good;
                bad[i] = static_cast<char>(v);
                const std::string text = LinkFiles::WebLocationText(bad);
                // The altered byte may lie inside the address itself, so the text can legitimately
                // differ. Its length is the only thing that can be bounded here.
                EXPECT_LE(text.size(), bad.size())
                    << "byte " << i << " of " << address << " set to " << int(v);
            }
        }
    }
}

} // namespace
