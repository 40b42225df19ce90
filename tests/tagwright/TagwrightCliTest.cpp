// The built tool as a child process: help and options, print, set, fix and --VPRF on
// PSP files made by the system's ffmpeg, malformed files built byte by byte, other
// projects' MP4 files, several operands, and a rewrite that fails half-way.
#include "tests/support/SharedTestData.h"
#include "tests/tagwright/TagwrightTestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>

using namespace twtest;
namespace fs = std::filesystem;

namespace {

// Compared whole with the tool's output, so any change to the help text or to the path shown in it
// needs a change here.
const std::string kHelp = "Usage: " + toolPath() +
                          " [options] [file ...]\n"
                          "options:\n"
                          "-p, --print : print title\n"
                          "-s title, --set title : set title\n"
                          "-f, --fix : fix title\n";

// Runs the tool on PSP files and checks its status, its output and the bytes it leaves. The
// fixtures are shared by the suite and must stay unchanged, because tests also compare their
// copies with them.
class TagwrightCli : public ::testing::Test {
protected:
    // The PSP files are made once for the whole suite; each test works on copies.
    static void SetUpTestSuite() {
        // fixtures_ stays null here, and SetUp then fails each test of the suite, so a missing
        // ffmpeg is not passed over in silence.
        if (!haveProgram("ffmpeg"))
            return;
        fixtures_ = std::make_unique<TempFolder>("tagwright-test");
        // Two made-up inputs, a picture and a tone. At 5 frames a second, 0.4 seconds give two
        // frames, which keeps the files small.
        const std::vector<std::string> common = {
            "-hide_banner", "-loglevel", "error", "-y",
            "-f",           "lavfi",     "-i",    "testsrc=size=64x48:rate=5:duration=0.4",
            "-f",           "lavfi",     "-i",    "sine=duration=0.4",
            "-c:v",         "mpeg4",     "-c:a",  "aac"};
        // "bad": the title text is the Latin-1 reading of the UTF-8 bytes of "あ", so
        // the muxer stores those bytes one per UTF-16 unit.
        const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
            {"good.mp4", {"-metadata", "title=Hello", "-f", "psp"}},
            {"bad.mp4", {"-metadata", "title=\xC3\xA3\xC2\x81\xC2\x82", "-f", "psp"}},
            {"jp.mp4", {"-metadata", "title=あいう", "-f", "psp"}},
            {"fast.mp4", {"-metadata", "title=Hello", "-movflags", "+faststart", "-f", "psp"}},
            {"notitle.mp4", {"-f", "psp"}},
            {"plain.mp4", {"-metadata", "title=Hello", "-f", "mp4"}},
        };
        for (const auto &[name, extra] : made) {
            std::vector<std::string> args = common;
            args.insert(args.end(), extra.begin(), extra.end());
            // The output path goes last, because ffmpeg applies options to the file named after
            // them.
            args.push_back(*fixtures_ / name);
            // env looks ffmpeg up on the PATH, so its folder need not be known here.
            const RunResult r = run("/usr/bin/env", [&] {
                std::vector<std::string> a{"ffmpeg"};
                a.insert(a.end(), args.begin(), args.end());
                return a;
            }());
            ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        }
    }
    // Removes the folder with the fixtures in it when the last test of the suite is done, not at
    // the end of the program.
    static void TearDownTestSuite() { fixtures_.reset(); }

    void SetUp() override {
        if (!fixtures_)
            FAIL() << "ffmpeg is not installed (scripts/setup-deps installs it)";
    }

    // A fresh copy of a fixture in this test's own folder.
    std::string copyOf(const std::string &fixture, const std::string &as = "") {
        // An existing copy is overwritten, so a loop can call this each round and start from the
        // fixture's bytes again. A second copy in the same test needs its own name in as.
        const std::string target = work_ / (as.empty() ? fixture : as);
        fs::copy_file(*fixtures_ / fixture, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // A check by a program other than the tool. At this log level ffprobe prints only errors, so
    // any output at all counts as a failure.
    static void expectReadable(const std::string &path) {
        const RunResult probe = run("/usr/bin/env", {"ffprobe", "-v", "error", path});
        EXPECT_EQ(probe.status, 0) << path;
        EXPECT_EQ(probe.out + probe.err, "") << path;
    }

    // What the tool prints, its line end included, so expected titles end in a newline. The status
    // is not looked at: a file without a title gives an empty string.
    static std::string titleOf(const std::string &path) { return runTool({"-p", path}).out; }

    static inline std::unique_ptr<TempFolder> fixtures_;
    // GoogleTest makes a new fixture object for each test, so no test sees another's copies.
    TempFolder work_{"tagwright-test"};
};

} // namespace

// Even --help ends with status 1, with the text on standard output. The cases with a file show
// that the whole command line is checked first: in the last one a complete -s comes before the
// file, yet the --set without a value keeps the file from being touched.
TEST_F(TagwrightCli, HelpForBadOptionsAndMissingOperands) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--help"},
        {"-p"},
        {"--VPRF"},
        {"--bogus", "FILE"},
        {"-x", "FILE"},
        {"FILE", "-s"},
        {"-p", "--help", "-s", "X", "FILE"},
        {"-s", "X", "FILE", "--set"},
    };
    // args is a copy, so putting the real path in place of FILE leaves the table as it is.
    for (std::vector<std::string> args : cases) {
        const std::string file = copyOf("good.mp4");
        for (std::string &a : args)
            if (a == "FILE")
                a = file;
        const RunResult r = runTool(args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, kHelp) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
        EXPECT_EQ(readFile(file), readFile(*fixtures_ / "good.mp4"));
    }
}

TEST_F(TagwrightCli, PrintSetFixAndProfileCode) {
    const std::string title31(31, 'T');
    // One run on a fresh copy. A sizeChange of 0 is not the same as none: the file may then differ
    // in its bytes but not in its length, and it must still be readable.
    struct Case {
        std::string fixture;
        std::vector<std::string> args;
        std::string out;
        std::optional<long> sizeChange; // none: the file stays byte for byte
        std::string titleAfter;
    };
    // Each UTF-16 unit takes two bytes, so from "Hello" to "abc" is (3 - 5) * 2 = -4 and to 31
    // letters (31 - 5) * 2 = 52. Fixing "bad" turns three units into one, again -4. The emoji
    // needs two units in UTF-16 but is stored as one space: with " clip" that makes six units, a
    // change of 2. The title is printed when -p is given or when none of -p, -s and -f is; --VPRF
    // alone does not stop it. Of several -s the last counts.
    const std::vector<Case> cases = {
        {"good.mp4", {}, "Hello\n", std::nullopt, "Hello\n"},
        {"good.mp4", {"--VPRF"}, "VPRF:mp4v\nHello\n", std::nullopt, "Hello\n"},
        {"good.mp4", {"--VPRF", "-f"}, "VPRF:mp4v\n", std::nullopt, "Hello\n"},
        {"good.mp4", {"-f"}, "", std::nullopt, "Hello\n"},
        {"good.mp4", {"-f", "-p"}, "Hello\n", std::nullopt, "Hello\n"},
        {"jp.mp4", {"--print", "--fix"}, "あいう\n", std::nullopt, "あいう\n"},
        {"bad.mp4", {"-f"}, "fix title\n", -4, "あ\n"},
        {"bad.mp4", {"-p", "--fix"}, "fix title\nあ\n", -4, "あ\n"},
        {"bad.mp4", {"-f", "-s", "NEW"}, "fix title\nset title: NEW\n", 0, "NEW\n"},
        {"good.mp4", {"-s", "abc"}, "set title: abc\n", -4, "abc\n"},
        {"good.mp4", {"--set", title31}, "set title: " + title31 + "\n", 52, title31 + "\n"},
        {"good.mp4", {"-s", "日本語のタイトル"}, "set title: 日本語のタイトル\n", 6, "日本語のタイトル\n"},
        {"good.mp4", {"-s", "first", "-p", "-s", "Hi"}, "set title: Hi\nHi\n", -6, "Hi\n"},
        // A title that begins with "-" is the option's value, never an option.
        {"good.mp4", {"-s", "-p"}, "set title: -p\n", -6, "-p\n"},
        {"good.mp4", {"--set", "--fix"}, "set title: --fix\n", 0, "--fix\n"},
        {"good.mp4", {"-s", "\xF0\x9F\x8E\xAC clip"}, "set title: \xF0\x9F\x8E\xAC clip\n", 2, "  clip\n"},
        {"good.mp4", {"-s", "Hello"}, "set title: Hello\n", 0, "Hello\n"},
    };
    for (const Case &c : cases) {
        const std::string what = c.fixture + " " + ::testing::PrintToString(c.args);
        const std::string file = copyOf(c.fixture);
        const Bytes before = readFile(file);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        const RunResult r = runTool(args);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
        const Bytes after = readFile(file);
        if (!c.sizeChange) {
            EXPECT_EQ(after, before) << what;
        } else {
            EXPECT_EQ(static_cast<long>(after.size()) - static_cast<long>(before.size()), *c.sizeChange)
                << what;
            expectReadable(file);
        }
        // A second run of the tool reads the title back from the disk, so this does not rest on
        // what the first run reported.
        EXPECT_EQ(titleOf(file), c.titleAfter) << what;
    }
}

// Each refusal ends with status 1, nothing on standard error and the file byte for byte as it was.
// Standard output may already hold a line, as the --VPRF case without a title shows.
TEST_F(TagwrightCli, RefusesFilesItCannotEditSafely) {
    struct Case {
        std::string fixture;
        std::vector<std::string> args;
        std::string out;
    };
    // With moov in front, a longer title would shift the media data, while the chunk offsets in
    // moov count from the start of the file. In the last case the entry has a 10-byte header,
    // 32762 letters and a terminator: 10 + 32763 * 2 = 65536, one more than a 16-bit size can
    // hold.
    const std::vector<Case> cases = {
        {"fast.mp4", {"-s", "X"}, ""},    // moov before the media data
        {"notitle.mp4", {"-s", "X"}, ""}, // no title atom
        {"plain.mp4", {"-s", "X"}, ""},   // a plain MP4
        {"plain.mp4", {"--VPRF"}, ""},    // nor a profile atom
        {"notitle.mp4", {"--VPRF"}, "VPRF:mp4v\n"},
        {"good.mp4", {"-f", "-s", std::string(32762, 'a')}, ""}, // entry over 65535 bytes
    };
    for (const Case &c : cases) {
        // Cut short because one of the titles is over 32000 letters long.
        const std::string what = c.fixture + " " + ::testing::PrintToString(c.args).substr(0, 60);
        const std::string file = copyOf(c.fixture);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        const RunResult r = runTool(args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(readFile(file), readFile(*fixtures_ / c.fixture)) << what;
    }
    // The longest title that fits is stored.
    const std::string file = copyOf("good.mp4");
    // One letter fewer gives 10 + 32762 * 2 = 65534 bytes, which fits.
    EXPECT_EQ(runTool({"-s", std::string(32761, 'a'), file}).status, 0);
    EXPECT_EQ(titleOf(file), std::string(32761, 'a') + "\n");
    expectReadable(file);
}

// Operands are handled one after the other, and a failure ends the run without undoing the files
// already done.
TEST_F(TagwrightCli, StopsAtTheFirstFileThatFails) {
    const std::string good = copyOf("good.mp4");
    const std::string plain = copyOf("plain.mp4");
    const std::string second = copyOf("good.mp4", "second.mp4");
    const Bytes original = readFile(good);

    // The failing file comes first: the later one is not touched.
    RunResult r = runTool({"-s", "X", plain, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(good), original);

    // The failing file comes later: the earlier one stays rewritten.
    const std::string fifo = work_ / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A path that does not exist, a folder and a fifo. Nothing writes to the fifo, so a tool that
    // opened it for reading in the ordinary way would wait instead of failing.
    const std::vector<std::string> failing = {work_ / "missing.mp4", work_.path(), fifo};
    for (const std::string &bad : failing) {
        // Puts "Hello" back, since the round before left "X" in this file. second needs no new
        // copy, because no round may change it.
        copyOf("good.mp4");
        r = runTool({"-s", "X", good, bad, second});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out, "set title: X\n") << bad;
        EXPECT_EQ(r.err, "") << bad;
        EXPECT_EQ(titleOf(good), "X\n") << bad;
        EXPECT_EQ(titleOf(second), "Hello\n") << bad;
    }

    // Every operand handled: status 0, the lines in operand order.
    r = runTool({good, second});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "X\nHello\n");
}

TEST_F(TagwrightCli, FailedRewriteLeavesTheFileAsItWas) {
    // The file may not grow: the longer atom cannot be written in full.
    const std::string file = copyOf("good.mp4");
    const Bytes before = readFile(file);
    // The limit is the file's present size. The new title needs (200 - 5) * 2 = 390 bytes more and
    // cannot fit, while putting the old bytes back stays within the limit.
    const RunResult r = runTool({"-s", std::string(200, 'L'), file}, before.size());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(file), before);
}

// Files put together from atoms, each with one unusual feature. Damage to the atom layout or to
// the title atom must be refused, while an unusable profile only leaves out the VPRF line.
TEST_F(TagwrightCli, MalformedAtomLayouts) {
    const Bytes hello = utf16be(std::u16string(u"Hello") + u'\0');
    const Bytes title = pspTitleAtom(hello);
    // The 16 bytes after the type are the uuid atom's own id, here one that belongs to no atom the
    // tool looks for.
    const Bytes foreignUuid = atom("uuid", Bytes(16, 'z') + "payload");
    const Bytes lavf = mtdtEntry(4, utf16be(u"Lavf"));
    const Bytes titleEntry = mtdtEntry(1, hello);
    // The entry gives its size as 9, but its header alone takes 2 + 4 + 4 = 10 bytes; taking the
    // header off without a check would go below zero. Three well-formed entries follow it, so the
    // size is the only thing wrong.
    const Bytes shortEntry =
        be16(9) + be32(11) + Bytes("\x15\xC7\x00\x01", 4) + Bytes(1, 'x') + lavf + lavf + titleEntry;
    // Here the size says 200, more than this entry and the three after it have together.
    const Bytes overrunEntry = be16(200) + be32(11) + Bytes("\x15\xC7\x00\x01", 4) + lavf + lavf + titleEntry;
    // Only the profile part varies; the title stays "Hello", so its line shows that the run went
    // on after the profile.
    const auto withProfile = [&](const Bytes &profile) { return pspFile(title, {}, profile); };
    const Bytes fprf = profileRecord("FPRF", Bytes(12, '\0'));

    // With changed set, the title must read "abc" afterwards; without it, the file must keep each
    // byte.
    struct Case {
        std::string what;
        Bytes file;
        std::vector<std::string> args;
        int status;
        std::string out;
        bool changed = false;
    };
    // A size of 0 means up to the end of the file, which leaves no room for moov after it, and a
    // size of 1 means that a 64-bit size follows, making a header of 16 bytes, so 8 is too small.
    // The 64-bit form is accepted for moov and for other atoms, but not for the title atom. An odd
    // title length drops the last byte: three bytes give only "H". The uuid that begins with PROF
    // shows that the whole id is compared, not just its first four letters.
    const std::vector<Case> cases = {
        {"size-0 atom before moov", pspFile(title, be32(0) + "free" + Bytes(8, '\0')), {"-s", "X"}, 1, ""},
        {"atom smaller than its header", pspFile(title, be32(4) + "free"), {"-s", "X"}, 1, ""},
        {"atom running past the end", pspFile(title, be32(0x7FFFFFF0) + "free"), {"-s", "X"}, 1, ""},
        {"64-bit size below its header", pspFile(title, be32(1) + "free" + be64(8)), {"-s", "X"}, 1, ""},
        {"64-bit atom before moov",
         pspFile(title, atom64("free", Bytes(16, '\0'))),
         {"-s", "abc"},
         0,
         "set title: abc\n",
         true},
        {"moov in the 64-bit form",
         atom("ftyp", "isom") + atom64("moov", atom("mvhd", Bytes(100, '\0')) + title),
         {"-s", "abc"},
         0,
         "set title: abc\n",
         true},
        {"title atom in the 64-bit form", pspFile(atom64("uuid", title.substr(8))), {"-p"}, 1, ""},
        {"foreign uuid before the title",
         pspFile(foreignUuid + title),
         {"-s", "abc"},
         0,
         "set title: abc\n",
         true},
        {"only a foreign uuid", pspFile(foreignUuid), {"-p"}, 1, ""},
        {"three entries", pspFile(titleAtom({lavf, lavf, titleEntry}, 3)), {"-p"}, 1, ""},
        {"five entries", pspFile(titleAtom({lavf, lavf, titleEntry, lavf, lavf}, 5)), {"-p"}, 1, ""},
        {"entry shorter than its header", pspFile(titleAtom({shortEntry})), {"-p"}, 1, ""},
        {"entry running past the atom", pspFile(titleAtom({overrunEntry})), {"-p"}, 1, ""},
        {"bytes after the entries", pspFile(titleAtom({lavf, lavf, titleEntry, lavf, "gap"})), {"-p"}, 1, ""},
        {"title atom after moov", pspFile("") + title, {"-s", "X"}, 1, ""},
        {"atom after moov", pspFile(title) + atom("free", ""), {"-s", "X"}, 1, ""},
        {"odd title length", pspFile(pspTitleAtom(Bytes("\0H\0", 3))), {"-f", "-p"}, 0, "H\n"},
        {"profile after other uuids",
         withProfile(foreignUuid + atom("uuid", "PROF" + Bytes(12, 'q')) +
                     profileAtom({fprf, vprfRecord("avc1")})),
         {"--VPRF"},
         0,
         "VPRF:avc1\nHello\n"},
        {"no profile atom", withProfile(""), {"--VPRF"}, 0, "Hello\n"},
        {"no VPRF record", withProfile(profileAtom({fprf})), {"--VPRF"}, 0, "Hello\n"},
        {"profile record below 8 bytes",
         withProfile(profileAtom({be32(4) + "FPRF", vprfRecord("mp4v")})),
         {"--VPRF"},
         0,
         "Hello\n"},
        {"more records than the atom holds",
         withProfile(profileAtom({fprf}, 0xFFFFFFFF)),
         {"--VPRF"},
         0,
         "Hello\n"},
        {"VPRF record too short for its code",
         withProfile(profileAtom({profileRecord("VPRF", "abcd")})),
         {"--VPRF"},
         0,
         "Hello\n"},
    };
    for (const Case &c : cases) {
        const std::string file = work_ / "case.mp4";
        // The same path is used for each case; writeFile empties it first, so nothing of a longer
        // case before remains.
        writeFile(file, c.file);
        std::vector<std::string> args = c.args;
        args.push_back(file);
        const RunResult r = runTool(args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        if (c.changed)
            EXPECT_EQ(titleOf(file), "abc\n") << c.what;
        else
            EXPECT_EQ(readFile(file), c.file) << c.what;
    }
}

TEST_F(TagwrightCli, OtherProjectsFilesAreLeftAlone) {
    // Has to come before the loop: the directory iterator throws when the folder is missing, while
    // the macro returns from the test.
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    // Real and deliberately broken files: none carries a PSP title atom.
    int seen = 0;
    for (const auto &entry : fs::recursive_directory_iterator(VIDMORI_SHARED_TESTDATA "/mp4")) {
        // Notes kept beside the media are not test input.
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        ++seen;
        const std::string file = work_ / "copy" + entry.path().extension().string();
        fs::copy_file(entry.path(), file, fs::copy_options::overwrite_existing);
        // All the actions at once. The empty output expected below also means that no file gives a
        // VPRF line.
        const RunResult r = runTool({"--VPRF", "-f", "-p", "-s", "X", file});
        const std::string what = entry.path().string();
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out + r.err, "") << what;
        EXPECT_EQ(readFile(file), readFile(entry.path().string())) << what;
    }
    // Without this, an empty or nearly empty folder would let the test pass having checked little
    // or nothing.
    EXPECT_GT(seen, 20);
}
