/*
 * Exercises line reading and text writing on real files in a temporary folder that each test makes
 * for itself. Input is written as raw bytes, read through TextInputStream and compared as UTF-8
 * lines with the line end each one had. Output goes through TextOutputStream and is read back as
 * raw bytes, so encoding and delimiters are checked without relying on the reader. Replacing
 * streams need a Commit before the target changes; closing scopes in the tests matter, since they
 * end a stream before the file is looked at.
 */
#include "platform/framework/TextStreams.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

using namespace fw;

namespace {

struct Line {
    std::string text;
    std::string end;
};

// Reads until IsEOF, asked before each ReadLine. An empty file therefore gives no lines, and
// "x\r\n" gives one line rather than a second empty one. An unopened file is recorded as a failure
// and gives an empty list, which the size checks of the callers then stop on.
std::vector<Line> readLines(const std::string &path, TextEncoding e) {
    std::vector<Line> lines;
    auto in = TextInputStream::Open(path, e);
    EXPECT_TRUE(in);
    if (!in)
        return lines;
    while (!in->IsEOF()) {
        std::string t = in->ReadLine();
        // LastLineEnd belongs to the line just read, so it is taken before the next ReadLine. It
        // is empty for a last line without a line end.
        lines.push_back({t, in->LastLineEnd()});
    }
    return lines;
}

} // namespace

TEST(TextInputStream, AcceptsCrLfAndCrlfInEveryAsciiCompatibleEncoding) {
    vmtest::TempFolder dir;
    struct Case {
        const char *name;
        std::string bytes;
        TextEncoding encoding;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {"mixed ends", "a\r\nb\rc\nd", Encodings::UTF8, {{"a", "\r\n"}, {"b", "\r"}, {"c", "\n"}, {"d", ""}}},
        {"empty lines", "\n\r\n\r", Encodings::UTF8, {{"", "\n"}, {"", "\r\n"}, {"", "\r"}}},
        {"final line end", "x\r\n", Encodings::UTF8, {{"x", "\r\n"}}},
        {"empty file", "", Encodings::UTF8, {}},
        {"Shift_JIS",
         "[\x83\x66\x81\x5B\x83\x5E]\r\n\x95\x5C=\x83\x5C\r\n",
         Encodings::ShiftJIS,
         {{"[データ]", "\r\n"}, {"表=ソ", "\r\n"}}},
        {"EUC-JP", "\xC9\xBD\n", Encodings::EUCJP, {{"表", "\n"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::writeFile(dir / "f.txt", c.bytes);
        const auto lines = readLines(dir / "f.txt", c.encoding);
        // Stops on differing counts, because the loop below indexes both lists with the same i.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
            EXPECT_EQ(lines[i].end, c.lines[i].end) << i;
        }
    }
}

TEST(TextInputStream, LongLinesAcrossBufferBoundaries) {
    vmtest::TempFolder dir;
    // A CR as the last byte of a read chunk must still pair with the LF after it.
    std::string first(64 * 1024 - 1, 'x');
    // The 65535 letters put the CR at byte 65536, the end of a 64 KiB chunk, and the LF at the
    // start of the next. Handling them apart would give an extra empty line and a count of four.
    vmtest::writeFile(dir / "long.txt", first + "\r\n" + std::string(200000, 'y') + "\rz");
    const auto lines = readLines(dir / "long.txt", Encodings::UTF8);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, first);
    EXPECT_EQ(lines[0].end, "\r\n");
    EXPECT_EQ(lines[1].text.size(), 200000u);
    EXPECT_EQ(lines[1].end, "\r");
    EXPECT_EQ(lines[2].text, "z");
}

TEST(TextInputStream, Utf16AndInvalidBytesAndReadAll) {
    vmtest::TempFolder dir;
    // In UTF-16BE the line feed byte 0x0A occurs inside characters (U+0A0A).
    vmtest::writeFile(dir / "w.txt", std::string("\x0A\x0A\x00\n\x88\x68\x00\r\x00\n", 10));
    // The ten bytes are five units: U+0A0A, LF, U+8868, CR, LF. Searching for the single byte 0x0A
    // would split the first character and shift the pairs after it; searching by units gives two
    // lines.
    const auto wide = readLines(dir / "w.txt", Encodings::UTF16BE);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].text, "\xE0\xA8\x8A");
    EXPECT_EQ(wide[1].text, "\xE8\xA1\xA8"); // 表

    vmtest::writeFile(dir / "bad.txt", "a\x85\x40\nok\n");
    auto in = TextInputStream::Open(dir / "bad.txt", Encodings::ShiftJIS);
    ASSERT_TRUE(in);
    // Reading is lenient: the bad byte becomes U+FFFD and is counted, and the line is still
    // delivered.
    EXPECT_EQ(in->ReadLine(), "a\xEF\xBF\xBD@");
    EXPECT_EQ(in->DecodeErrors(), 1u);
    // ReadAll continues after the line already read and keeps line ends as they are in the file.
    // Reading again at the end gives empty text.
    EXPECT_EQ(in->ReadAll(), "ok\n");
    EXPECT_TRUE(in->IsEOF());
    EXPECT_EQ(in->ReadLine(), "");

    // Neither a missing file nor a folder gives a stream.
    EXPECT_FALSE(TextInputStream::Open(dir / "missing.txt"));
    EXPECT_FALSE(TextInputStream::Open(dir.path()));
}

TEST(TextOutputStream, WritesEncodingAndDelimiterAndRefusesWhatItCannotHold) {
    vmtest::TempFolder dir;
    {
        auto out = TextOutputStream::Create(dir / "o.txt", Encodings::ShiftJIS);
        ASSERT_TRUE(out);
        out->SetDelimiter("\r\n");
        EXPECT_TRUE(out->WriteLine("[データ]"));
        EXPECT_FALSE(out->WriteLine("x=\xF0\x9F\x98\x80")); // nothing of this line is written
        EXPECT_TRUE(out->Failed());
        EXPECT_EQ(out->LastError().error, ConversionError::Unrepresentable);
        EXPECT_EQ(out->LastError().badCharacter, "\xF0\x9F\x98\x80");
        // A refused line does not block later writes, so good text still reaches the file while
        // the failure stays recorded for Close.
        EXPECT_TRUE(out->Write("表~\\"));
        EXPECT_FALSE(out->Close()); // a failed write is reported again at the end
    }
    // No "x=" appears, which shows the refused line was converted as a whole before anything was
    // written. Write adds no delimiter, so the text ends at the backslash.
    EXPECT_EQ(vmtest::readFile(dir / "o.txt"), "[\x83\x66\x81\x5B\x83\x5E]\r\n\x95\x5C~\\");

    {
        // Appending starts right after the last byte, without a line end in between. The delimiter
        // set on the earlier stream does not carry over: this one ends its line with "\n".
        auto out = TextOutputStream::Append(dir / "o.txt", Encodings::ShiftJIS);
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->WriteLine("ソ"));
        EXPECT_TRUE(out->Close());
    }
    EXPECT_EQ(vmtest::readFile(dir / "o.txt"), "[\x83\x66\x81\x5B\x83\x5E]\r\n\x95\x5C~\\\x83\x5C\n");
    EXPECT_FALSE(TextOutputStream::Create(dir / "no/such/folder.txt"));
}

TEST(TextOutputStream, ReplacingWritesAllOrNothing) {
    vmtest::TempFolder dir;
    const std::string target = dir / "settings.txt";
    // The old content and the 0640 mode set next are what a replacement is measured against below.
    vmtest::writeFile(target, "old\n");
    ::chmod(target.c_str(), 0640);

    { // dropped without Commit: the old file stays, no temporary file is left
        auto out = TextOutputStream::CreateReplacing(target);
        ASSERT_TRUE(out);
        out->WriteLine("half");
    }
    EXPECT_EQ(vmtest::readFile(target), "old\n");

    { // a failed write refuses the commit
        auto out = TextOutputStream::CreateReplacing(target, Encodings::ShiftJIS);
        ASSERT_TRUE(out);
        out->WriteLine("ok");
        // The good line before this one does not rescue the commit: one failed write is enough to
        // keep the old file.
        out->WriteLine("\xF0\x9F\x98\x80");
        EXPECT_FALSE(out->Commit());
    }
    EXPECT_EQ(vmtest::readFile(target), "old\n");

    {
        auto out = TextOutputStream::CreateReplacing(target);
        ASSERT_TRUE(out);
        out->WriteLine("new");
        EXPECT_TRUE(out->Commit());
    }
    EXPECT_EQ(vmtest::readFile(target), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The replaced file keeps the permission bits of the one it took over from, not those a newly
    // made file would get.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Counts what is left in the folder after the dropped, the refused and the successful stream.
    // A single entry means that none of the three left a temporary file beside the target.
    std::size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}
