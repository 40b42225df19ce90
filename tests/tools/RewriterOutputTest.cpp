// The atom rewriter's output assembly: temporary file and rename, the input's
// date, the "dcmd" word, and failures that leave no half-written file.
#include "tests/support/SharedTestData.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"

using namespace rwtest;
namespace fs = std::filesystem;

namespace {

// Runs the rewriter on whole files and checks what it leaves behind: the output's bytes and date,
// the result, the log and the names in the folder. Each fixture test gets its own temporary folder
// with two profiles under cores, an empty default and the package's PSP one, and run() executes a
// command line built for that folder. StreamHash compares the media while readFile compares exact
// bytes, so a test can tell that atoms changed and samples did not. Two plain tests at the end
// build their own folders, for the separate driver program and for the package's default profile.
class RewriterOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "cores");
        // A bare [Config] section asks for no change, so a run that names no profile copies the
        // movie byte for byte.
        writeFile(folder / "cores/RADEVuzavur.ini", "[Config]\n");
        fs::copy_file(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini",
                      folder / "cores/psp.ini");
    }
    ToolRun run(const std::vector<std::string> &args) {
        return RunRewriter(RewriterLine(folder.path(), args));
    }
    // Lists the top level only, so a temporary file left beside the output or a newly made folder
    // shows up, but a change inside cores does not. Directory order is unspecified, hence the sort
    // before comparing.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder folder;
};

TEST_F(RewriterOutputTest, OutputMayBeTheInput) {
    const std::string file = folder / "same.mp4";
    fs::copy_file(MovieFile(Movie::Psp), file);
    const ToolRun result = run({file, file, "psp.ini"});
    ASSERT_EQ(result.result, 0) << result.log;
    EXPECT_EQ(StreamHash(file), StreamHash(MovieFile(Movie::Psp)));
    // The PSP profile adds atoms, so equal bytes would mean that the file was never replaced.
    EXPECT_NE(readFile(file), readFile(MovieFile(Movie::Psp)));
    // A temporary file that was not renamed over the input would appear here as a third name.
    EXPECT_EQ(entries(), (std::vector<std::string>{"cores", "same.mp4"}));
}

TEST_F(RewriterOutputTest, FailuresLeaveTheOldOutputAndNoTemporaryFile) {
    writeFile(folder / "text.mp4", "This is not a movie at all.");
    const std::string faststart = readFile(MovieFile(Movie::FastStart));
    writeFile(folder / "cut.3gp", faststart.substr(0, faststart.size() / 2));
    // A folder of this name stands where the output should go, so it cannot be opened as a file.
    fs::create_directories(folder / "folder.mp4");
    struct Case {
        std::string input, output;
        std::int32_t result;
        std::string line;
    };
    // A missing input counts as a usage error and gives 1; failures met later, while reading the
    // input or opening the output, give -1.
    const std::vector<Case> cases = {
        {folder / "missing.mp4", folder / "out.mp4", 1, "Usage:"},
        {folder / "text.mp4", folder / "out.mp4", -1, "A>入力ファイルはMP4/3GPPのムービーではありません。"},
        {folder / "cut.3gp", folder / "out.mp4", -1, "A>入力ファイルが途中で切れています。"},
        {MovieFile(Movie::ThreeGpp), folder / "folder.mp4", -1, "A>出力ファイルを開けませんでした。"},
        {MovieFile(Movie::ThreeGpp), "/no-such-top-folder-vm/x/out.mp4", -1,
         "A>出力ファイルを開けませんでした。"},
        // Folders made for an output that never comes are taken away again.
        {folder / "cut.3gp", folder / "new/deeper/out.mp4", -1, "A>入力ファイルが途中で切れています。"},
        {folder / "text.mp4", folder / "new/out.mp4", -1,
         "A>入力ファイルはMP4/3GPPのムービーではありません。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        // Written again for each case and before the listing is taken, so the listing includes
        // out.mp4 even where the case names another output.
        writeFile(folder / "out.mp4", "good old output");
        const auto before = entries();
        const ToolRun result = run({c.input, c.output});
        EXPECT_EQ(result.result, c.result);
        EXPECT_NE(result.log.find(c.line), std::string::npos) << result.log;
        EXPECT_EQ(readFile(folder / "out.mp4"), "good old output");
        // For new/deeper/out.mp4 the top level is enough: if "new" is absent, so is whatever was
        // made under it.
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(RewriterOutputTest, OutputTakesTheInputsDate) {
    const std::string in = folder / "in.mp4";
    fs::copy_file(MovieFile(Movie::Psp), in);
    // A date 400 days back cannot be confused with the time of the run, which a freshly written
    // file would carry by default.
    fs::last_write_time(in, fs::last_write_time(in) - std::chrono::hours(24 * 400));
    writeFile(folder / "cores/dcmd.ini",
              "[Config]\niMotion=True\n[InsertAtom]\nItem0=/moov/dcmd%00%00%00%00\n");
    // The second profile also inserts a dcmd atom and sets iMotion, so the date has to survive
    // that work too. Its run replaces the output of the first.
    for (const char *profile : {"psp.ini", "dcmd.ini"}) {
        SCOPED_TRACE(profile);
        const std::string out = folder / "out.mp4";
        ASSERT_EQ(run({in, out, profile}).result, 0);
        // Dates pass through seconds in a double: equal to well under a millisecond.
        const auto apart = fs::last_write_time(out) - fs::last_write_time(in);
        EXPECT_LT(std::chrono::abs(apart), std::chrono::milliseconds(1));
    }
}

// The first profile decides the parity of moov and the second flips only that of the file length,
// so the four pairs reach all four combinations whatever parities the source movie has.
TEST_F(RewriterOutputTest, DcmdWordFollowsTheParityOfOutputLengthAndMoovSize) {
    // A first run puts a 12-byte "dcmd" at the end of moov, and a 9-byte atom
    // into moov to make its size odd; the second run patches the word, with a
    // 9-byte atom at the end of the file to make the length odd.
    writeFile(folder / "cores/even.ini", "[InsertAtom]\nItem0=/moov/dcmd%00%00%00%00\n");
    writeFile(folder / "cores/odd.ini", "[InsertAtom]\nItem0=/moov/dcmd%00%00%00%00\nItem1=/moov/free%00\n");
    writeFile(folder / "cores/patch.ini", "[Config]\niMotion=True\n");
    writeFile(folder / "cores/patchodd.ini", "[Config]\niMotion=True\n[InsertAtom]\nItem0=/free%00\n");
    std::set<std::uint16_t> words;
    for (const char *first : {"even.ini", "odd.ini"}) {
        for (const char *second : {"patch.ini", "patchodd.ini"}) {
            SCOPED_TRACE(std::string(first) + " " + second);
            const std::string in = folder / "in.mp4";
            const std::string out = folder / "out.mp4";
            ASSERT_EQ(run({MovieFile(Movie::Psp), in, first}).result, 0);
            ASSERT_EQ(run({in, out, second}).result, 0);
            const std::string input = readFile(in);
            const std::string bytes = readFile(out);
            // Measured in the second run's input. That run puts its extra atom outside moov, so
            // the size is the same in its output.
            const std::uint64_t moovSize = Find(ListAtoms(input), "/moov")[0].size;
            const AtomEntry dcmd = Find(ListAtoms(bytes), "/moov/dcmd")[0];
            // The payload starts 8 bytes into the atom, after size and name, and the word is the
            // first two of its four bytes. An odd output length with an even moov gives 0x0909 | 4
            // = 0x090D; both odd give 0x090F.
            const std::uint16_t word = static_cast<std::uint16_t>(GetU32(bytes, dcmd.offset + 8) >> 16);
            EXPECT_EQ(word, 0x0909 | (bytes.size() % 2 ? 4 : 0) | (moovSize % 2 ? 2 : 0));
            // The last two payload bytes keep the zeros that the first run inserted.
            EXPECT_EQ(GetU32(bytes, dcmd.offset + 8) & 0xFFFF, 0u);
            EXPECT_EQ(StreamHash(out), StreamHash(MovieFile(Movie::Psp)));
            words.insert(word);
        }
    }
    EXPECT_EQ(words, (std::set<std::uint16_t>{0x0909, 0x090B, 0x090D, 0x090F}));
}

// A missing or repeated dcmd is only worth a warning: the result stays 0 in both cases.
TEST_F(RewriterOutputTest, DcmdWarnings) {
    writeFile(folder / "cores/patch.ini", "[Config]\niMotion=True\n");
    writeFile(folder / "cores/two.ini",
              "[InsertAtom]\nItem0=/moov/dcmd%00%00%00%00\nItem1=/moov/dcmd%00%00%00%00\n");
    const std::string out = folder / "out.mp4";
    ToolRun result = run({MovieFile(Movie::Psp), out, "patch.ini"});
    EXPECT_EQ(result.result, 0);
    EXPECT_NE(result.log.find("A>Warning: dcmd atomが見つかりません\n"), std::string::npos);
    EXPECT_EQ(readFile(out), readFile(MovieFile(Movie::Psp)));

    const std::string twice = folder / "two.mp4";
    ASSERT_EQ(run({MovieFile(Movie::Psp), twice, "two.ini"}).result, 0);
    result = run({twice, out, "patch.ini"});
    EXPECT_EQ(result.result, 0);
    EXPECT_NE(result.log.find("A>Warning: dcmd atomが複数あります\n"), std::string::npos);
}

TEST_F(RewriterOutputTest, EveryTestFileGivesAClearResult) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    // Real and broken files from other projects: an error number with a log
    // line, or an output in which every sample is still reachable; the input
    // never changes.
    const std::set<std::string> broken = {"taglib/64bit.mp4", "mutagen/64bit.mp4",
                                          "mutagen/truncated-64bit.mp4", "taglib/infloop.m4a"};
    const fs::path root = fs::path(VIDMORI_SHARED_TESTDATA) / "mp4";
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        ++files;
        // Relative to the root, so that it can match the entries of the broken set.
        const std::string name = entry.path().lexically_relative(root).string();
        SCOPED_TRACE(name);
        const std::string in = entry.path().string();
        const std::string before = readFile(in);
        for (const char *profile : {"RADEVuzavur.ini", "psp.ini"}) {
            const std::string out = folder / "out.mp4";
            // An output left by the previous run could satisfy the checks below, or fail the one
            // that expects no file.
            fs::remove(out);
            const ToolRun result = run({in, out, profile});
            EXPECT_EQ(readFile(in), before);
            if (broken.count(name)) {
                EXPECT_EQ(result.result, -1) << result.log;
                EXPECT_NE(result.log.find("\nA>"), std::string::npos);
                EXPECT_FALSE(fs::exists(out));
                // Goes on to the next profile, not the next file: a broken input has to fail under
                // both.
                continue;
            }
            // -2 still comes with an output; the PSP profile returns it when the movie lacks an
            // audio or a video track.
            ASSERT_TRUE(result.result == 0 || result.result == -2) << result.log;
            if (std::string(profile) == "RADEVuzavur.ini") {
                EXPECT_EQ(readFile(out), before);
            }
            const std::string hash = StreamHash(in);
            // An input that yields no hash has nothing to compare, so only the checks above apply
            // to it.
            if (!hash.empty()) {
                EXPECT_EQ(StreamHash(out), hash);
            }
        }
    }
    // Without a lower bound, an empty or partly filled data folder would pass with little or
    // nothing tested.
    EXPECT_GE(files, 29);
}

} // namespace

namespace {

TEST(ToolDriverTest, RunsTheToolNamedByTheLine) {
    TempFolder folder;
    fs::create_directories(folder / "cores");
    writeFile(folder / "cores/RADEVuzavur.ini", "[Config]\n");
    const std::string tool = folder / "cores/RADEVuzavur";
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string text = folder / "text.mp4";
    writeFile(text, "this is no movie at all, only some text that is long enough to be probed");
    struct Case {
        std::string line;
        int status;
        std::string output;
    };
    // The single quotes make each line one shell argument and leave the double quotes inside for
    // the driver. An exit status keeps only the low 8 bits: -1 arrives as 255, but -2048 is -8 *
    // 256 and would arrive as 0, so the driver has to turn it into a failure itself.
    const std::vector<Case> cases = {
        {"'" + tool + " \"" + in + "\" \"" + folder / "o.3gp" + "\"'", 0, "VideoTrack : 1 176 x 144"},
        {"'" + tool + "'", 1, "\nUsage:\n"},
        {"'" + tool + " \"" + in + "\" /no-such-top-folder-vm/o.3gp'", 255,
         "A>出力ファイルを開けませんでした。"},
        {"'cores/VeziZevov x'", 127, ""},
        // A movie toolbox error does not wrap to a success.
        {"'" + folder / "cores/VI3ZARUzirezu" + " \"" + text + "\" \"" + folder / "q.mp4" + "\" -f'", 255,
         "vm-tooldriver: result -2048\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        int status = 0;
        // Standard error is joined to standard output, so a message is found whichever stream
        // carries it.
        const std::string output = Capture(std::string(VIDMORI_TOOLDRIVER) + " " + c.line + " 2>&1", &status);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
    }
    // The first case wrote o.3gp with the empty profile, so it must be an exact copy.
    EXPECT_EQ(readFile(folder / "o.3gp"), readFile(in));
}

} // namespace

TEST(RewriterPackageTest, ALineWithoutAProfileUsesThePackagesCopyAsItStands) {
    // A user's own preset line "cores/RADEVuzavur" "in" "out" reads the
    // package's default profile beside the tool.
    TempFolder folder;
    fs::create_directories(folder / "cores");
    fs::copy_file(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur.ini",
                  folder / "cores/RADEVuzavur.ini");
    const std::string out = folder / "out.3gp";
    const ToolRun run = RunRewriter(RewriterLine(folder.path(), {MovieFile(Movie::ThreeGpp), out}));
    ASSERT_EQ(run.result, 0) << run.log;
    // This message would mean that the default profile beside the tool could not be read.
    EXPECT_EQ(run.log.find("設定ファイルを開けませんでした"), std::string::npos) << run.log;
    EXPECT_EQ(StreamHash(out), StreamHash(MovieFile(Movie::ThreeGpp)));
}
