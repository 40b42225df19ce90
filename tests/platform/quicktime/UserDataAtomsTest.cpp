// The bounded reader of a movie record's metadata atoms, over files built byte by
// byte, files made by ffmpeg and the shared test media.
#include "tests/support/SharedTestData.h"
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/quicktime/UserDataAtoms.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace qttest;
using qt::MetaDataRecord;

namespace {

// Checks that metadata stored in several forms comes out as one flat list of MetaDataRecord: key
// format, key, data type, value and language. cases() and brokenCases() pair a file built in
// memory with the exact list expected, and two tests run them through
// ReadUserDataRecordsFromBytes. The other two read files on disk through ReadUserDataRecords, one
// looking for particular records, the other for reading that stays within bounds on whole and
// damaged data.
const qt::FourCharCode udta = qt::kKeyFormatUserData;
const qt::FourCharCode itsk = qt::kKeyFormatiTunesShort;
const qt::FourCharCode mdta = qt::kKeyFormatQuickTime;

Bytes ilst(const Bytes &items) {
    return atom("ilst", items);
}

struct Case {
    const char *name;
    // The contents of a whole file, not a path.
    Bytes file;
    std::vector<MetaDataRecord> expected;
};

std::vector<Case> cases() {
    // Track 3 of 12: two zero bytes, then 3 and 12 as 16-bit big-endian numbers, then two zero
    // bytes.
    const Bytes trkn{'\0', '\0', '\0', '\x03', '\0', '\x0C', '\0', '\0'};
    // \251 is the byte 0xA9 in octal. A hexadecimal escape would run on into letters such as the A
    // of \251ART or the d of \251day, while an octal one stops after three digits.
    const Bytes mdirList = ilst(atom("\251nam", dataAtom(1, kTitleUtf8)) + atom("trkn", dataAtom(0, trkn)) +
                                atom("tmpo", dataAtom(21, be16(120))));
    const std::vector<MetaDataRecord> mdirRecords{
        {itsk, "\251nam", 1, kTitleUtf8, ""}, {itsk, "trkn", 0, trkn, ""}, {itsk, "tmpo", 21, be16(120), ""}};
    // List items name their key by its place here, counted from 1: an item of type 2 is the
    // artist, one of type 1 the display name, and type 3 has no key.
    const Bytes keys = fullAtom("keys", be32(2) + atom("mdta", "com.apple.quicktime.displayname") +
                                            atom("mdta", "com.apple.quicktime.artist"));
    // The lambda is called at once, so asset is the finished titl atom. isoLanguage packs three
    // letters into five bits each: jpn is 10, 16 and 14, so 10 * 1024 + 16 * 32 + 14 = 10766.
    const Bytes asset = [](const Bytes &type, const Bytes &text) {
        return fullAtom(type, be16(isoLanguage("jpn")) + text + Bytes(1, '\0'));
    }("titl", kTitleUtf8);
    const Bytes perf = fullAtom("perf", be16(isoLanguage("jpn")) + kArtistUtf8 + Bytes(1, '\0'));
    const Bytes auth = fullAtom("auth", be16(isoLanguage("jpn")) + "A" + Bytes(1, '\0'));
    // A track number may follow the album's closing NUL. The 3 here must come out as a record of
    // its own under trkn, in the eight-byte form of albmTrack below, with 0 as the total.
    const Bytes albm = fullAtom("albm", be16(isoLanguage("jpn")) + "Alb" + Bytes(1, '\0') + "\x03");
    const Bytes yrrc = fullAtom("yrrc", be16(2007));
    const Bytes gnre = fullAtom("gnre", be16(isoLanguage("jpn")) + "Pop" + Bytes(1, '\0'));
    // The length is given because the text holds NULs, which would end a plain literal early. The
    // reader has to drop the two-byte terminator but keep the byte-order mark, which makes the six
    // bytes expected.
    const Bytes utf16Title =
        fullAtom("titl", be16(isoLanguage("eng")) + "\xFE\xFF" + Bytes("\0A\0B", 4) + Bytes(2, '\0'));
    const Bytes albmTrack{'\0', '\0', '\0', '\x03', '\0', '\0', '\0', '\0'};

    // For classic text the language code settles the data type: the Mac codes 11 and 0 give type
    // 3, a packed ISO code gives type 1, and a byte-order mark gives 2 whatever the code. The text
    // is not converted, so the CP932 title comes back as CP932. The code for "und" becomes an
    // empty language.
    return {
        {"classic text, Mac Japanese and ISO languages, two records in one atom",
         isoFile(atom("udta", atom("\251nam", textRecord(11, kTitleCp932)) +
                                  atom("\251ART", textRecord(isoLanguage("jpn"), kArtistUtf8) +
                                                      textRecord(0, "Singer")))),
         {{udta, "\251nam", 3, kTitleCp932, "jpn"},
          {udta, "\251ART", 1, kArtistUtf8, "jpn"},
          {udta, "\251ART", 3, "Singer", "eng"}}},
        {"classic text with a byte-order mark is UTF-16; trailing NULs go",
         isoFile(atom("udta", atom("\251day", textRecord(isoLanguage("und"), "2007" + Bytes(2, '\0'))) +
                                  atom("\251cmt", textRecord(isoLanguage("eng"), Bytes("\xFE\xFF\0A", 4))))),
         {{udta, "\251day", 1, "2007", ""}, {udta, "\251cmt", 2, Bytes("\xFE\xFF\0A", 4), "eng"}}},
        {"iTunes list under udta/meta keeps each data type",
         isoFile(atom("udta", fullAtom("meta", hdlrAtom("mdir") + mdirList))), mdirRecords},
        {"meta without version and flags", isoFile(atom("udta", atom("meta", hdlrAtom("mdir") + mdirList))),
         mdirRecords},
        {"QuickTime keys under moov/meta; an index past the keys is skipped",
         isoFile(fullAtom("meta", hdlrAtom("mdta") + keys +
                                      ilst(atom(be32(2), dataAtom(1, kArtistUtf8)) +
                                           atom(be32(1), dataAtom(1, kTitleUtf8)) +
                                           atom(be32(3), dataAtom(1, "lost"))))),
         {{mdta, "com.apple.quicktime.artist", 1, kArtistUtf8, ""},
          {mdta, "com.apple.quicktime.displayname", 1, kTitleUtf8, ""}}},
        {"freeform item under its name",
         isoFile(atom("udta", fullAtom("meta", hdlrAtom("mdir") +
                                                   ilst(atom("----", fullAtom("mean", "com.apple.iTunes") +
                                                                         fullAtom("name", "iTunNORM") +
                                                                         dataAtom(1, " 0000")))))),
         {{qt::kKeyFormatiTunesLong, "iTunNORM", 1, " 0000", ""}}},
        {"3GPP assets under the user-data keys; auth is the artist only without perf",
         isoFile(atom("udta", perf + asset + auth + albm + gnre + yrrc)),
         {{udta, "\251ART", 1, kArtistUtf8, "jpn"},
          {udta, "\251nam", 1, kTitleUtf8, "jpn"},
          {udta, "\251aut", 1, "A", "jpn"},
          {udta, "\251alb", 1, "Alb", "jpn"},
          {udta, "trkn", 0, albmTrack, ""},
          {udta, "\251gen", 1, "Pop", "jpn"},
          {udta, "\251day", 22, be16(2007), ""}}},
        {"3GPP author alone is the artist; UTF-16 title",
         isoFile(atom("udta", auth + utf16Title)),
         {{udta, "\251ART", 1, "A", "jpn"}, {udta, "\251nam", 2, Bytes("\xFE\xFF\0A\0B", 6), "eng"}}},
        {"moov after other atoms, udta in the 64-bit form",
         atom("ftyp", "isom") + atom("free", Bytes(100, 'x')) + atom64("mdat", Bytes(50, 'm')) +
             atom("moov",
                  atom("mvhd", Bytes(100, '\0')) + atom64("udta", atom("\251nam", textRecord(0, "T")))),
         {{udta, "\251nam", 3, "T", "eng"}}},
    };
}

// Files whose structure breaks somewhere: what lies before the break is kept.
std::vector<Case> brokenCases() {
    const Bytes good = atom("\251nam", textRecord(0, "T"));
    const MetaDataRecord title{udta, "\251nam", 3, "T", "eng"};
    // The last atom is 8 + 2 + 2 + 1 = 13 bytes long, so its size field starts 13 bytes from the
    // end. Changing the first byte of that field turns 13 into 0x7F00000D.
    Bytes pastParent = atom("udta", good + atom("\251ART", textRecord(0, "A")));
    pastParent[pastParent.size() - 13] = '\x7F'; // the ©ART atom claims more than udta holds
    // A break inside udta keeps the title in front of it. A moov that does not fit in the file
    // gives nothing, though a complete udta lies inside. Damage in one list does not spoil
    // another: the short data atom under udta yields no record, yet the key list beside it is
    // read, with the one key present out of 0x7FFFFFFF claimed.
    return {
        {"child atom running past its parent", isoFile(pastParent), {title}},
        {"size 0 ends the walk",
         isoFile(atom("udta", good + be32(0) + "\251ART" + textRecord(0, "A"))),
         {title}},
        {"size below the header ends the walk", isoFile(atom("udta", good + be32(4) + "\251ART")), {title}},
        {"text record longer than its atom",
         isoFile(atom("udta", good + atom("\251ART", be16(99) + be16(0) + "A"))),
         {title}},
        {"moov running past the end of the file",
         atom("ftyp", "isom") + be32(4000) + "moov" + atom("udta", good),
         {}},
        {"truncated 64-bit header", atom("ftyp", "isom") + be32(1) + "moov" + be32(0), {}},
        {"data atom too short, keys count past the atom",
         isoFile(
             atom("udta", fullAtom("meta", hdlrAtom("mdir") + ilst(atom("\251nam", atom("data", "xy"))))) +
             fullAtom("meta", hdlrAtom("mdta") + fullAtom("keys", be32(0x7FFFFFFF) + atom("mdta", "k")) +
                                  ilst(atom(be32(1), dataAtom(1, "v"))))),
         {{mdta, "k", 1, "v", ""}}},
        {"empty and non-ISO input", "", {}},
        {"text file", "just some words, not atoms\n", {}},
    };
}

} // namespace

// Whole vectors are compared, so a missing, extra or reordered record fails.
TEST(UserDataAtoms, ReadsEachStorageFormInFileOrder) {
    for (const Case &c : cases())
        EXPECT_EQ(qt::ReadUserDataRecordsFromBytes(c.file), c.expected) << c.name;
}

TEST(UserDataAtoms, BrokenStructuresKeepWhatCameBefore) {
    for (const Case &c : brokenCases())
        EXPECT_EQ(qt::ReadUserDataRecordsFromBytes(c.file), c.expected) << c.name;
}

TEST(UserDataAtoms, ReadsWhatFfmpegWrites) {
    vmtest::TempFolder dir;
    const std::vector<std::string> tags{"title=" + kTitleUtf8, "artist=" + kArtistUtf8, "track=3/12",
                                        "date=2007"};
    const std::string mp4 = dir / "a.mp4", gp = dir / "a.3gp";
    ASSERT_TRUE(makeMedia(mp4, tags, true));
    ASSERT_TRUE(makeMedia(gp, tags, false, {"-c:a", "aac", "-ar", "8000", "-ac", "1"}));

    const auto fromMp4 = qt::ReadUserDataRecords(mp4);
    const Bytes trkn{'\0', '\0', '\0', '\x03', '\0', '\x0C', '\0', '\0'};
    // ffmpeg adds tags of its own, such as the encoder's name, so single records are searched for
    // and the list is not compared as a whole. The text "3/12" must arrive as the binary pair.
    EXPECT_NE(std::find(fromMp4.begin(), fromMp4.end(), MetaDataRecord{itsk, "\251nam", 1, kTitleUtf8, ""}),
              fromMp4.end());
    EXPECT_NE(std::find(fromMp4.begin(), fromMp4.end(), MetaDataRecord{itsk, "trkn", 0, trkn, ""}),
              fromMp4.end());

    const auto from3gp = qt::ReadUserDataRecords(gp);
    // The same tags in a 3GP file carry the language eng, and the year is a 16-bit number of type
    // 22 and not text.
    EXPECT_NE(
        std::find(from3gp.begin(), from3gp.end(), MetaDataRecord{udta, "\251nam", 1, kTitleUtf8, "eng"}),
        from3gp.end());
    EXPECT_NE(std::find(from3gp.begin(), from3gp.end(), MetaDataRecord{udta, "\251day", 22, be16(2007), ""}),
              from3gp.end());
}

// Every shared file, and every prefix and byte-flipped copy of the small ones,
// is walked without a crash (the sanitizer build checks the bounds).
TEST(UserDataAtoms, SharedFilesAndTheirDamagedCopies) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    std::size_t files = 0;
    for (const std::string &path : sharedTestFiles()) {
        // Counted before the size check below, so large files count too.
        ++files;
        const auto records = qt::ReadUserDataRecords(path);
        EXPECT_LE(records.size(), qt::kMaxItems) << path;
        const Bytes bytes = readFile(path);
        // Files over 64 KiB are read once as they are; damaged copies of them would cost too much
        // time.
        if (bytes.size() > 64 * 1024)
            continue;
        // The step grows with the file, so at most 64 prefixes are tried: 6400 bytes give a step
        // of 101 and cuts at 0, 101, 202 and so on. The loop below picks its bytes in the same
        // way.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64)
            qt::ReadUserDataRecordsFromBytes(std::string_view(bytes).substr(0, cut));
        for (std::size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 64) {
            // A fresh copy each time, so just one byte differs from the file; flipping its top bit
            // turns a small size into a huge one when it hits the first byte of a size field.
            Bytes damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x80);
            qt::ReadUserDataRecordsFromBytes(damaged);
        }
    }
    // Keeps the test from passing on an empty or mostly missing folder, where the loop would have
    // checked next to nothing.
    EXPECT_GT(files, 20u);
}
