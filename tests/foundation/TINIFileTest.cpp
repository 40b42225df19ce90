/*
 * Pins down the INI store: how bytes in Shift_JIS are parsed into the flat entry list mDir, how
 * lookups and typed reads answer, and how changes are written back. Texts cross the interface as
 * UTF-8, while files keep their own bytes and line ends. A store opened for reading needs an
 * existing file and is saved only by SaveAs; one opened with true as its second argument starts
 * fresh and is written by Free. WriteString changes memory only.
 */
#include "foundation/TINIFile.h"

#include "platform/framework/Exceptions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shift_JIS bytes of the Japanese texts used below.
const std::string kData = "\x83\x66\x81\x5B\x83\x5E"; // データ (0x5B inside)
const std::string kHyo = "\x95\x5C";                  // 表 (0x5C inside)
const std::string kZo = "\x83\x5D";                   // ゾ (0x5D inside)

class TINIFileTest : public ::testing::Test {
protected:
    // Each call replaces the same t.ini, so a store must have read its content before the next
    // call; the tests rely on the constructor doing that.
    std::string write(const std::string &bytes) {
        const std::string path = dir / "t.ini";
        vmtest::writeFile(path, bytes);
        return path;
    }
    vmtest::TempFolder dir;
};

} // namespace

TEST_F(TINIFileTest, ReadAndSavedUnchangedIsByteIdentical) {
    // Lines must keep their own endings, since the second text mixes LF, CR and CRLF. Lines
    // without "=", empty lines and a last line without an ending must survive as well.
    const std::vector<std::string> files = {
        "top=1\r\n[Config]\r\nUUID=abc\r\n\r\n[" + kData + "]\r\n" + kHyo + "=" + kHyo +
            "\r\nnoequals\r\na=b=c\r\nlast=" + kZo,
        "[A]\nk=v\n[B]\rx=\r\n[" + kZo + "]\ny=" + kData + "\n",
        "[Bad]\r\nv=\x85\x40\xFF\r\n", // bytes that are no Shift_JIS go back as they were
        "",
    };
    for (const auto &bytes : files) {
        SCOPED_TRACE(bytes);
        const std::string path = write(bytes);
        TINIFile ini(path);
        EXPECT_TRUE(ini.SaveAs());
        EXPECT_EQ(vmtest::readFile(path), bytes);
    }
}

TEST_F(TINIFileTest, FormatRules) {
    struct Query {
        std::string section, key;
        std::optional<std::string> value; // none: no matching entry
    };
    struct Case {
        const char *name;
        std::string bytes;
        std::size_t entries;
        std::vector<Query> queries;
    };
    // Shift_JIS needs care because a trail byte can equal an ASCII bracket: the second byte of ゾ
    // is 0x5D, the code of "]". A scan byte by byte would take "[ゾ" for a closed section line, so
    // brackets count only as whole characters.
    const std::vector<Case> cases = {
        {"lookup ignores case", "[Config]\nUUID=abc\n", 1, {{"config", "uuid", "abc"}}},
        {"value ends at a second =", "a=b=c\n", 1, {{"", "a", "b"}}},
        {"a line with = is no section", "[a=b]\n", 1, {{"", "[a", "b]"}}},
        {"brackets removed from the name", "[x[y]z]\nk=v\n", 1, {{"xyz", "k", "v"}}},
        {"consecutive section lines",
         "[DeleteAtom]\n[InsertAtom]\nItem1=x\n",
         1,
         {{"InsertAtom", "Item1", "x"}, {"DeleteAtom", "Item1", std::nullopt}}},
        {"empty line is an entry", "[S]\n\nk=v\n", 2, {{"S", "k", "v"}, {"S", "x", std::nullopt}}},
        {"duplicates: the first wins", "[S]\nk=1\nk=2\n", 2, {{"S", "k", "1"}}},
        {"trailing blank: no section", "[Sec] \nk=v\n", 2, {{"", "[Sec] ", ""}, {"", "k", "v"}}},
        {"no comments", ";c=1\n#d=2\n", 2, {{"", ";c", "1"}, {"", "#d", "2"}}},
        {"nothing trimmed", "[S]\n k = v \n", 1, {{"S", " k ", " v "}, {"S", "k", std::nullopt}}},
        {"before the first section", "a=1\n[S]\nb=2\n", 2, {{"", "a", "1"}, {"S", "b", "2"}}},
        {"section at the end adds nothing", "a=1\n[S]", 1, {{"", "a", "1"}}},
        {"CR of CRLF dropped", "[S]\r\nk=v\r\n", 1, {{"S", "k", "v"}}},
        {"classic Mac CR", "[S]\rk=v\rj=w", 2, {{"S", "k", "v"}, {"S", "j", "w"}}},
        {"Japanese section and value",
         "[" + kData + "]\n" + kHyo + "=" + kHyo + "\n",
         1,
         {{"データ", "表", "表"}}},
        {"0x5D as a trail byte ends no section", "[" + kZo + "\n", 1, {{"", "[ゾ", ""}}},
        {"0x5B/0x5D trail bytes stay in the name",
         "[" + kZo + kData + "]\nk=v\n",
         1,
         {{"ゾデータ", "k", "v"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TINIFile ini(write(c.bytes));
        // mDir holds one element for each line that isn't a section line, empty lines included. A
        // section line only sets the section of the entries after it, so a section with no lines
        // leaves no trace here.
        EXPECT_EQ(ini.mDir.size(), c.entries);
        for (const auto &q : c.queries)
            EXPECT_EQ(ini.ReadString(q.section, q.key, "<none>"), q.value.value_or("<none>"))
                << q.section << "/" << q.key;
    }
}

TEST_F(TINIFileTest, ReadBoolAndReadInteger) {
    TINIFile ini(
        write("[S]\nt=true\nT=TRUE\none=1\nzero=0\nword=yes\nempty=\nn=12abc\nx=abc\nh=&h10\nneg=-7\n"));
    struct BoolCase {
        const char *key;
        bool def, want;
    };
    // The default is used only for a missing key. A key that is present with an empty or unknown
    // value reads as false, even when the default is true.
    for (const auto &c : std::vector<BoolCase>{{"t", false, true},
                                               {"T", false, true},
                                               {"one", false, true},
                                               {"zero", true, false},
                                               {"word", true, false},
                                               {"empty", true, false},
                                               {"missing", true, true},
                                               {"missing", false, false}})
        EXPECT_EQ(ini.ReadBool("s", c.key, c.def), c.want) << c.key;
    struct IntCase {
        const char *key;
        std::int32_t want;
    };
    // As with booleans, 99 appears only for the missing key: "abc" and an empty value give 0,
    // "12abc" gives its leading 12, and &h10 is read as hex 16.
    for (const auto &c :
         std::vector<IntCase>{{"n", 12}, {"x", 0}, {"empty", 0}, {"h", 16}, {"neg", -7}, {"missing", 99}})
        EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.want) << c.key;
}

TEST_F(TINIFileTest, WriteStoreStartsWithChildsAndCreatesItsFolders) {
    const std::string path = dir / "new/sub/export.ini";
    // A store opened with true begins with the entry childs=0 in section 0, before the caller
    // writes anything.
    TINIFile ini(path, true);
    EXPECT_TRUE(ini.WriteString("0:0", "atom", "moov"));
    EXPECT_TRUE(ini.WriteInteger("0:0", "size", -12));
    EXPECT_TRUE(ini.Free());
    EXPECT_EQ(vmtest::readFile(path), "[0]\nchilds=0\n[0:0]\natom=moov\nsize=-12\n");

    TINIFile reader(path);
    // The change is visible to later reads of this store, but Free still returns true and leaves
    // the file alone.
    reader.WriteString("0", "childs", "5");
    EXPECT_TRUE(reader.Free()); // a store for reading writes nothing
    EXPECT_EQ(reader.ReadInteger("0", "childs", 0), 5);
    EXPECT_EQ(vmtest::readFile(path), "[0]\nchilds=0\n[0:0]\natom=moov\nsize=-12\n");
}

TEST_F(TINIFileTest, SortInsertDirPlacesBeforeTheFirstGreaterSection) {
    TINIFile ini(write("[A]\na1=1\na2=2\n[C]\nc=3\n"));
    // Sections compare without regard to case: in plain byte order "b" would sort after "C". The
    // search stops at the first greater section, so the new entry follows both A entries.
    ini.WriteString("b", "k", "new");  // between the A entries and the C entry
    ini.WriteString("D", "d", "last"); // after every section: appended
    ini.WriteString("", "top", "0");   // the empty section sorts first
    std::vector<std::string> order;
    for (const auto &d : ini.mDir)
        order.push_back(d.mDirPos + "/" + d.mName);
    EXPECT_EQ(order, (std::vector<std::string>{"/top", "A/a1", "A/a2", "b/k", "C/c", "D/d"}));
}

TEST_F(TINIFileTest, ChangesKeepTheRestOfTheFile) {
    // The file uses CRLF and its last line has no ending, so adding y after z=9 must also end that
    // line first.
    const std::string path = write("[A]\r\nv=" + kHyo + "\r\nw=1\r\n[Z]\r\nz=9");
    TINIFile ini(path);
    // The key "W" matches the existing "w", whose spelling stays in the file; only the value
    // changes. ソ is written as the Shift_JIS bytes 83 5C.
    EXPECT_TRUE(ini.WriteString("a", "W", "ソ"));
    EXPECT_TRUE(ini.WriteString("Z", "y", "2"));
    EXPECT_TRUE(ini.WriteString("M", "m", "3"));
    EXPECT_TRUE(ini.SaveAs());
    // Changed and new lines use the file's CRLF; the unterminated last line gets one
    // when a line follows it.
    EXPECT_EQ(vmtest::readFile(path),
              "[A]\r\nv=" + kHyo + "\r\nw=\x83\x5C\r\n[M]\r\nm=3\r\n[Z]\r\nz=9\r\ny=2\r\n");
}

TEST_F(TINIFileTest, ValuesThatWouldNotReadBack) {
    const std::string path = write("[S]\nk=v\n");
    TINIFile ini(path);
    // False here doesn't mean that nothing was stored: the text was altered to fit on one line.
    // CRLF and LF each become a single blank.
    EXPECT_FALSE(ini.WriteString("S", "k", "two\r\nlines\nhere"));
    EXPECT_EQ(ini.ReadString("S", "k", ""), "two lines here");
    // The line break in the key becomes a blank too; otherwise "[X]" would start a line of its own
    // and open a new section in the saved file.
    EXPECT_FALSE(ini.WriteString("S", "inject\n[X]", "1"));
    // The written line is eq=a=b, and a value ends at the second "=", so it reads back as "a".
    EXPECT_FALSE(ini.WriteString("S", "eq", "a=b"));
    EXPECT_TRUE(ini.SaveAs());
    TINIFile back(path);
    EXPECT_EQ(back.ReadString("S", "k", ""), "two lines here");
    EXPECT_EQ(back.ReadString("S", "inject [X]", ""), "1");
    EXPECT_EQ(back.ReadString("X", "", "<none>"), "<none>");
    EXPECT_EQ(back.ReadString("S", "eq", ""), "a");

    // A character Shift_JIS cannot hold is refused, and the file stays as it was.
    const std::string before = vmtest::readFile(path);
    // After this refusal SaveAs fails as well, and it must do so before touching the file.
    EXPECT_FALSE(back.WriteString("S", "emoji", "\xF0\x9F\x98\x80"));
    EXPECT_FALSE(back.SaveAs());
    EXPECT_EQ(vmtest::readFile(path), before);
}

TEST_F(TINIFileTest, MissingFilesAndPaths) {
    EXPECT_THROW(TINIFile(dir / "missing/a.ini"), fw::NilObjectException);
    EXPECT_FALSE(vmtest::exists(dir / "missing")); // reading creates no folder
    // A folder is refused like a missing file, since there is nothing to read.
    EXPECT_THROW(TINIFile(dir.path()), fw::NilObjectException);
    EXPECT_THROW(TINIFile("relative.ini", false), fw::NilObjectException);

    // Opening for writing doesn't throw on a path that can't be resolved. The store works in
    // memory with mFile empty, and the place to save is settled only when saving.
    TINIFile unresolved("relative.ini", true);
    EXPECT_FALSE(unresolved.mFile);
    EXPECT_FALSE(unresolved.SaveAs()); // no one to ask: nothing written
    std::string askedType, askedName;
    // Saving calls this with a type and a suggested name when mFile is empty, and writes to the
    // path it returns. Without a callback, SaveAs above gave false.
    unresolved.AskForPath = [&](const std::string &type,
                                const std::string &name) -> std::optional<std::string> {
        askedType = type;
        askedName = name;
        return dir / "chosen.ini";
    };
    EXPECT_TRUE(unresolved.Free());
    EXPECT_EQ(askedType, "TINIFILE");
    EXPECT_EQ(askedName, "Untitled.ini");
    EXPECT_EQ(vmtest::readFile(dir / "chosen.ini"), "[0]\nchilds=0\n");
}
