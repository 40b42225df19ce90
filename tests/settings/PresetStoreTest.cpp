// The preset store: which files of the folder load, how a preset file splits
// into blocks and keys, and the presets this project ships.
#include "SettingsTestEnv.h"

#include "platform/framework/Exceptions.h"
#include "settings/CDefaultSetting.h"

#include <algorithm>

using namespace vmtest;

namespace {

// Presets go into root/presets, which no set-up step makes; a test names each file itself, because
// the name decides whether the store loads it.
class PresetStoreTest : public SettingsTest {
protected:
    fs::path folder() const { return root / "presets"; }
    // Test texts are written with plain LF, and each LF is replaced by lineEnd before encoding:
    // "a\nb" becomes "a\r\nb" by default. Going through the UTF-8 byte by byte does no harm, since
    // the bytes of multi-byte characters are all 0x80 or above and can't be taken for LF.
    void preset(const std::string &name, const std::string &utf8, const std::string &lineEnd = "\r\n") {
        std::string text = utf8;
        std::string withEnds;
        for (char c : text)
            withEnds += c == '\n' ? lineEnd : std::string(1, c);
        writeFile(folder() / name, sjis(withEnds));
    }
};

// The lines before the first header are block 0. The headers [item9], [Item2 and [ITEM3] then open
// blocks 1, 2 and 3: blocks are numbered by their order, so the 9 counts for nothing, and neither
// case nor a missing closing bracket matters. A header has to stand at the start of its line, so
// "x [Item not a block" stays a line of block 1. In the same way the blank before " Command0"
// keeps that line from being a key.
const char *kPresetText = "title=小文字のキー\n"
                          "Title=二つ目のタイトル\n"
                          "Description=  表示ソフトのデータ = 説明  \n"
                          " Command0=not a key\n"
                          "[item9]\n"
                          "Title=Item One\n"
                          "Command0=\"a=b\"\n"
                          "Command1=\"c\"\n"
                          "Command2=\n"
                          "Command3=\"after the gap\"\n"
                          "x [Item not a block\n"
                          "[Item2\n"
                          "Command10=\"ten\"\n"
                          "Command1=\"one without zero\"\n"
                          "[ITEM3]\n"
                          "Title=\n"
                          "COMMAND0=\"upper\"\n"
                          "Command0=\"second wins not\"\n";

} // namespace

TEST_F(PresetStoreTest, BlocksKeysAndValuesReadTheSameWithEveryLineEnd) {
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        fs::remove_all(folder());
        preset("Transcoding_test.ini", kPresetText, lineEnd);
        const CDefaultSetting store(item(folder()));
        // Count() is the highest file index, not the number of files: one file gives 0 and none
        // gives -1. Loops over the files therefore run while i <= Count().
        ASSERT_EQ(store.Count(), 0);
        // Keys match whatever their case and the first match wins, so "title=" answers and the
        // later "Title=" is passed over.
        EXPECT_EQ(store.Title(0), "小文字のキー");
        // The value is all that follows the first '=', with its blanks and any further '=' kept;
        // trimming it would change what the user wrote.
        EXPECT_EQ(store.Description(0), "  表示ソフトのデータ = 説明  ");
        // Items are blocks 1 to CountItems(); block 0 holds the file's own title and description
        // and isn't counted.
        ASSERT_EQ(store.CountItems(0), 3);
        EXPECT_EQ(store.Title(0, 1), "Item One");
        // Counting starts at Command0 and stops at the first empty or missing number. The empty
        // Command2 ends it at 2, although Command3 can still be asked for by its number below.
        EXPECT_EQ(store.CountCommands(0, 1), 2);
        EXPECT_EQ(store.Command(0, 1, 0), "\"a=b\"");
        EXPECT_EQ(store.Command(0, 1, 3), "\"after the gap\"");
        EXPECT_EQ(store.Title(0, 2), "");
        EXPECT_EQ(store.CountCommands(0, 2), 0); // Command10 is not Command1, and Command0 is missing
        EXPECT_EQ(store.Command(0, 2, 1), "\"one without zero\"");
        EXPECT_EQ(store.Command(0, 3, 0), "\"upper\"");
        // A command number that isn't in the block answers with an empty string, while a file or
        // block index out of range throws.
        EXPECT_EQ(store.Command(0, 3, 7), "");
        // The lines of a block start at d[1], and for an item d[1] is its header line; d[0] holds
        // no line of the file.
        EXPECT_EQ(store.File(0).Block(1).d[1], "[item9]");
        EXPECT_EQ(store.File(0).Block(1).d.back(), "x [Item not a block");
        EXPECT_EQ(store.File(0).fName, "Transcoding_test.ini");
        // All of an item's commands at once are the same as asked one by one.
        for (std::int32_t j = 0; j <= store.CountItems(0); ++j) {
            std::vector<std::string> oneByOne;
            for (std::int32_t k = 0; k < store.CountCommands(0, j); ++k)
                oneByOne.push_back(store.Command(0, j, k));
            EXPECT_EQ(store.Commands(0, j), oneByOne) << "block " << j;
        }
        // Commands() ends at the same gap as CountCommands(), so "after the gap" is not in the
        // list.
        EXPECT_EQ(store.Commands(0, 1), (std::vector<std::string>{"\"a=b\"", "\"c\""}));
    }
}

TEST_F(PresetStoreTest, CommandNumbersAreReadAsCommandAsksForThem) {
    // Leading zeros and numbers beyond the block's size name no command of the run.
    preset("Transcoding_n.ini", "[Item1]\nCommand01=zero one\nCommand0=a\nCommand99999999999999999999=x\n"
                                "Command1=b\ncommand2=c\nCommand2=not the first\nCommand4=after a gap\n");
    const CDefaultSetting store(item(folder()));
    // "command2=c" matches in spite of its case and stands before "Command2=not the first", so c
    // is the third command. There is no Command3, so the run ends there and Command4 is left out.
    // The number with twenty nines is more than a 64-bit integer can hold, and it must neither
    // wrap round to a number of the run nor stop the reading.
    EXPECT_EQ(store.Commands(0, 1), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store.CountCommands(0, 1), 3);
}

// A file loads when its name begins with "Transcoding_" in either case; the extension doesn't
// matter and may be missing. "MyTranscoding_c.ini" has the word in the wrong place, and a folder
// is passed over even when its name fits.
TEST_F(PresetStoreTest, FolderLoadsOnlyTranscodingFiles) {
    preset("Transcoding_A.ini", "Title=A\n");
    preset("transcoding_b.txt", "Title=B\n");
    preset("MyTranscoding_c.ini", "Title=C\n");
    preset("Transcoding_empty", "");
    preset("Transcoding_noitems.ini", "Title=No items\nDescription=d\n");
    fs::create_directories(folder() / "Transcoding_folder");
    const CDefaultSetting store(item(folder()));
    ASSERT_EQ(store.Count(), 3);
    std::vector<std::string> titles;
    for (std::int32_t i = 0; i <= store.Count(); ++i)
        titles.push_back(store.Title(i));
    // The order of the files is part of what is checked: a small t sorts after a capital T, so
    // transcoding_b.txt comes last. An order that ignored case would put it second.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "", "No items", "B"}));
    EXPECT_EQ(store.File(1).Block(0).d, (std::vector<std::string>{"", ""})); // an empty file: one empty line
    EXPECT_EQ(store.CountItems(2), 0);

    // A folder that is missing, or not given at all, makes an empty store instead of throwing.
    EXPECT_EQ(CDefaultSetting(item(root / "missing")).Count(), -1);
    EXPECT_EQ(CDefaultSetting(std::nullopt).Count(), -1);
    // Valid file indexes here are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(store.Title(4), fw::OutOfBoundsException);
    EXPECT_THROW(store.Title(-1), fw::OutOfBoundsException);
    // File 0 has no items, so block 1 doesn't exist and asking for its title throws; it does not
    // answer with an empty title.
    EXPECT_THROW(store.Title(0, 1), fw::OutOfBoundsException);
}

TEST_F(PresetStoreTest, PresetsMadeInMemoryAndMissingFilesStillAnswer) {
    // "Untitled" takes the place of an empty title given to this constructor only. A file that
    // can't be read, like an empty one, answers with an empty title instead.
    const CTranscoding untitled("", "");
    EXPECT_EQ(untitled.Title(), "Untitled");
    EXPECT_EQ(untitled.Description(), "");
    EXPECT_EQ(untitled.CountItems(), 0);
    EXPECT_EQ(untitled.fName, "");
    const CTranscoding gone(item(root / "gone.ini"));
    EXPECT_EQ(gone.Title(), "");
    EXPECT_EQ(gone.CountItems(), 0);
}

// The presets of the package and the two built-in ones: titles and items as
// written, every command a quoted template, tool lines naming files that exist.
TEST(ShippedPresets, LoadWithTheirTitlesItemsAndCommands) {
    const fs::path package = fs::path(VIDMORI_SOURCE_DIR) / "package";
    struct Expected {
        std::string title;
        std::vector<std::string> items;
    };
    // Keyed by file name, without saying which of the two folders holds the file. The items must
    // come in the order in which they are written here.
    const std::map<std::string, Expected> expected = {
        {"Transcoding_AAC_Quorin.ini",
         {"AAC オーディオ (Quorin)",
          {"AAC 128kbps ステレオ (標準)", "AAC 192kbps ステレオ (高音質)",
           "AAC 64kbps ステレオ (小さいファイル)"}}},
        {"Transcoding_MP3_Quorin.ini",
         {"MP3 オーディオ (Quorin)",
          {"MP3 128kbps ステレオ (標準)", "MP3 192kbps ステレオ (高音質)",
           "MP3 320kbps ステレオ (最高音質)"}}},
        {"Transcoding_AudioPlayer.ini",
         {"携帯音楽プレーヤー (AAC/MP3)",
          {"AAC 128kbps (m4a)", "MP3 128kbps", "MP3 64kbps モノラル (語学・ラジオ向け)"}}},
        {"Transcoding_Mobile_3GPP.ini",
         {"携帯電話 (3GPP: MPEG-4/AAC)",
          {"QCIF 176x144 15fps (ビデオ128kbps/AAC 32kbps)", "QVGA 320x240 15fps (ビデオ384kbps/AAC 64kbps)",
           "QVGA 320x240 30fps (ビデオ768kbps/AAC 96kbps)",
           "QVGA 320x240 15fps QuickTime書き出し (ビデオ384kbps/AAC 64kbps)"}}},
        {"Transcoding_Mobile_3GPP2.ini",
         {"携帯電話 (3GPP2: MPEG-4/AAC)",
          {"QCIF 176x144 15fps (ビデオ128kbps/AAC 32kbps)",
           "QVGA 320x240 15fps (ビデオ384kbps/AAC 64kbps)"}}},
        {"Transcoding_PSP.ini",
         {"PSP (MP4)",
          {"320x240 MPEG-4 (ビデオ768kbps/AAC 128kbps)", "480x272 H.264 (ビデオ768kbps/AAC 128kbps)"}}},
        {"Transcoding_iPod.ini",
         {"iPod (MP4: H.264/AAC)",
          {"320x240 (H.264 Baseline 600kbps/AAC 128kbps)", "640x480 (H.264 Baseline 1500kbps/AAC 128kbps)"}}},
    };
    std::map<std::string, Expected> found;
    // Both folders are gathered into one map. The items of a file name found in both would be
    // appended twice, so such a double shows up as a wrong item list.
    for (const char *sub : {"default_setting", "resources"}) {
        const CDefaultSetting store(item(package / sub));
        for (std::int32_t i = 0; i <= store.Count(); ++i) {
            const CTranscoding &file = store.File(i);
            const std::string bytes = readFile(package / sub / file.fName);
            // Equal counts of LF and CR are what CRLF files give; a single line saved with LF
            // alone makes them differ.
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
                      std::count(bytes.begin(), bytes.end(), '\r'))
                << file.fName << ": CRLF line ends";
            EXPECT_FALSE(store.Description(i).empty()) << file.fName;
            Expected &got = found[file.fName];
            got.title = store.Title(i);
            for (std::int32_t j = 1; j <= store.CountItems(i); ++j) {
                got.items.push_back(store.Title(i, j));
                EXPECT_FALSE(store.File(i).Block(j).Description().empty()) << file.fName << " item " << j;
                // This stops the test before the checks of command 0 below, which would otherwise
                // fail on an empty string without saying that the item has no command.
                ASSERT_GE(store.CountCommands(i, j), 1) << file.fName << " item " << j;
                // rfind with position 0 is a test for the beginning of the string. The first of
                // the two quotes opens the whole command and the second opens the tool's path,
                // which is closed again before the blank.
                EXPECT_TRUE(store.Command(i, j, 0).rfind("\"\"<%AppPath%>\\cores\\ffmpeg\" ", 0) == 0 ||
                            store.Command(i, j, 0).rfind("\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" ", 0) == 0)
                    << file.fName;
                for (std::int32_t k = 0; k < store.CountCommands(i, j); ++k) {
                    const std::string c = store.Command(i, j, k);
                    // front() and back() need a string that isn't empty. That holds here because
                    // the run counted by CountCommands() ends at the first empty command.
                    EXPECT_EQ(c.front(), '"');
                    EXPECT_EQ(c.back(), '"');
                    EXPECT_EQ(c.find("%>/"), std::string::npos)
                        << "separators are written as backslashes: " << c;
                    for (const char *tool :
                         {"RADEVuzavur_iPod.ini", "RADEVuzavur_PSP.ini", "VI3ZARUzirezu_3GPP.ini"}) {
                        if (c.find(tool) != std::string::npos) {
                            EXPECT_TRUE(fs::exists(package / "cores" / tool)) << tool;
                        }
                    }
                }
                if (file.fName == "Transcoding_PSP.ini") {
                    EXPECT_NE(store.Command(i, j, 0).find(" -f PSP "), std::string::npos);
                }
            }
        }
    }
    // The sizes are compared first because found[name] below adds an empty entry for a name that
    // wasn't loaded. With equal sizes, a file too many also can't slip through unnoticed.
    ASSERT_EQ(found.size(), expected.size());
    for (const auto &[name, want] : expected) {
        EXPECT_EQ(found[name].title, want.title) << name;
        EXPECT_EQ(found[name].items, want.items) << name;
    }
}

// The application folder of the build carries the built-in presets in its
// bundle, and the program reads them from there unchanged.
TEST(ShippedPresets, BuiltinTextsComeFromTheBundleResources) {
    // The built-in texts are looked up from the place of the running program, so the executable is
    // set before the texts are reset and read.
    fw::SpecialFolder::SetExecutableFile(
        item(fs::path(VIDMORI_APP_DIR) / "Vidmori.app/Contents/MacOS/vidmori"));
    ResetBuiltinPresetTexts();
    const fs::path resources = fs::path(VIDMORI_SOURCE_DIR) / "package/resources";
    EXPECT_EQ(TranscodingAACQuorin(), readFile(resources / "Transcoding_AAC_Quorin.ini"));
    EXPECT_EQ(TranscodingMP3Quorin(), readFile(resources / "Transcoding_MP3_Quorin.ini"));
    // Two empty texts would also be equal, so this makes sure that the comparisons above had
    // something to compare.
    EXPECT_FALSE(TranscodingAACQuorin().empty());
    // The executable and the preset texts belong to the whole process, and this test has no
    // fixture to put them back for the tests after it.
    fw::SpecialFolder::SetExecutableFile(std::nullopt);
    ResetBuiltinPresetTexts();
}
