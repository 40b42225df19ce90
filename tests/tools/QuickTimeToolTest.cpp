// The QuickTime tool: its command line and error results, flattening and
// export with settings from an INI, the export settings INI itself, and the
// creation time written by header version.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuickTimeToolSupport.h"
#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperLog.h"
#include "foundation/TINIFile.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/ExportSettings.h"
#include "platform/quicktime/UserDataAtoms.h"
#include "tools/VI3ZARUzirezu.h"

namespace {

namespace fs = std::filesystem;
using namespace rwtest;

// Runs the tool once on a whole command line and returns its result with the text it logged. Each
// call has its own sink, so a log never holds lines of an earlier run, and the guard must be in
// place before the tool starts.
ToolRun runTool(const std::string &line) {
    auto sink = std::make_shared<OrlanLapper::StringLogSink>();
    const OrlanLapper::TargetCWinGuard target(sink);
    tools::CVI3ZARUzirezu tool(line);
    ToolRun run;
    run.result = tool.DoVI3ZARUzirezu();
    run.log = sink->Text();
    return run;
}

// Builds the command line with every part in double quotes: folder /t with the arguments a.mp4 and
// -f gives "/t/cores/VI3ZARUzirezu" "a.mp4" "-f". Nothing is escaped, so an argument must not hold
// a double quote itself. The first part matters beyond its name, as relative INI paths are taken
// from that cores folder.
std::string line(const std::string &folder, const std::vector<std::string> &args) {
    std::string text = "\"" + folder + "/cores/VI3ZARUzirezu\"";
    for (const std::string &arg : args)
        text += " \"" + arg + "\"";
    return text;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(QuickTimeToolTest, CommandLinesItCannotUseShowTheUsageAndTheExporters) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string out = dir / "out.mp4";
    struct Case {
        std::vector<std::string> args;
        std::string fault; // the run's last line, what the job reports
    };
    // Each row breaks one rule: five characters where a type may have four, an option at the end
    // of the line without its value, an unknown option, a third file name, or no input at all.
    // "-ff" shows that an option must match as a whole and is not read as "-f" with something
    // after it.
    const std::vector<Case> cases = {
        {{}, "入力ファイルが指定されていません。"},
        {{in, out, "-t", "abcde"}, "-tの種別は4文字までです: abcde"},
        {{in, out, "-c"}, "-cのあとに設定ファイルがありません。"},
        {{in, out, "-c", "x.ini", "-n"}, "-nのあとにタイトルがありません。"},
        {{in, out, "-x"}, "使えないオプションです: -x"},
        {{in, out, "-ff"}, "使えないオプションです: -ff"},
        {{in, out, "-"}, "使えないオプションです: -"},
        {{in, out, dir / "third.mp4"}, "ファイルの指定が多すぎます: " + dir / "third.mp4"},
        {{"-f"}, "入力ファイルが指定されていません。"},
    };
    for (const Case &c : cases) {
        const ToolRun run = runTool(line(dir.path(), c.args));
        EXPECT_EQ(run.result, 1) << run.log;
        EXPECT_TRUE(contains(run.log, "VI3ZARUzirezu for Clipmori Version 0.08\n")) << run.log;
        // Either one or two line breaks may stand before the usage.
        EXPECT_TRUE(contains(run.log, "を参考にマックで動くものを作成しました。\nUsage:") ||
                    contains(run.log, "を参考にマックで動くものを作成しました。\n\nUsage:"))
            << run.log;
        EXPECT_TRUE(contains(run.log, "VI3ZARUzirezu [inFile] [outFile] -c [iniFile] -t [type]\n"))
            << run.log;
        // Without windows the exporters are listed in the log.
        EXPECT_TRUE(
            contains(run.log, "[type]の一覧：\n  3gpp  3GPP\n  mpg4  MPEG-4\n  MooV  QuickTime Movie\n"))
            << run.log;
        // The fault has to be the very end of the log, not just somewhere in it: the last place it
        // is found must be exactly its own length before the end.
        const std::string last = "\nA>" + c.fault + "\n";
        EXPECT_EQ(run.log.rfind(last), run.log.size() - last.size()) << run.log;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(QuickTimeToolTest, ErrorsEndWithTheirNumbersAndLinesAndLeaveTheOutputAlone) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string text = dir / "text.mp4";
    // Long enough that the refusal comes from the content and not from a file too short to look
    // at.
    writeFile(text, "this is no movie at all, only some text that is long enough to be probed");
    const std::string noSettings = dir / "none.ini";
    writeFile(noSettings, "[0]\r\nchilds=0\r\n");
    const std::string missingIni = dir / "missing.ini";
    // A movie whose movie record is larger than the toolbox reads (sparse:
    // only the headers are written).
    const std::string big = dir / "big.mp4";
    // The record is 65 MB plus its 8-byte header, 68157448 bytes, just past the 64 MB limit the
    // error line names. The ftyp atom before it takes 20 bytes (size, type, brand, version, one
    // compatible brand), so the file is resized to 20 + 68157448 and the record ends exactly at
    // the end of the file.
    const std::uint32_t bigRecord = (65u << 20) + 8;
    writeFile(big, U32(20) + "ftypisom" + U32(0) + "isom" + U32(bigRecord) + "moov");
    fs::resize_file(big, 20 + bigRecord);
    struct Case {
        std::vector<std::string> args;
        std::int32_t result;
        std::string line;
    };
    const std::string out = dir / "out.mp4";
    // Input faults are tried both with -f and with -c, since flattening and export must report the
    // same number for the same file. The INI with childs=0 does exist, so those rows get past the
    // question of settings; with it the unknown type "abcd" ends in -1, while an INI that is not
    // there ends in -2.
    const std::vector<Case> cases = {
        {{dir / "lost.mp4", out, "-f"}, -43, "A>入力ファイルが見つかりません: "},
        {{dir / "lost.mp4", out, "-c", noSettings}, -43, "A>入力ファイルが見つかりません: "},
        {{text, out, "-f"}, -2048, "A>入力ファイルはムービーではありません: "},
        {{text, out, "-c", noSettings}, -2048, "A>入力ファイルはムービーではありません: "},
        {{big, out, "-f"}, -2099, "A>ムービー情報(moov)が64MBを超えるため読み込めません: "},
        {{big, out, "-c", noSettings}, -2099, "A>ムービー情報(moov)が64MBを超えるため読み込めません: "},
        {{in, in, "-f"}, -47, "A>出力ファイルが入力ファイルと同じです: "},
        {{in, out, "-c", noSettings, "-t", "abcd"}, -1, "A>ConvertMovieToFile:OpenDefaultComponent Error\n"},
        // No settings in the INI and no window to ask in: as a cancel.
        {{in, out, "-c", missingIni}, -2, "A>ConvertMovieToFile:User cancelled\n"},
        {{in, out}, -2, "A>ConvertMovieToFile:User cancelled\n"},
        {{in}, -2, "Convert movie to file (Simple)....\nA>ConvertMovieToFile:User cancelled\n"},
        {{dir / "lost.mp4"}, -43, "Convert movie to file (Simple)....\nA>入力ファイルが見つかりません: "},
    };
    for (const Case &c : cases) {
        // Written anew for each case, so damage done by one run cannot be hidden or blamed on the
        // next.
        writeFile(out, "the old output");
        const ToolRun run = runTool(line(dir.path(), c.args));
        EXPECT_EQ(run.result, c.result) << run.log;
        EXPECT_TRUE(contains(run.log, c.line)) << run.log;
        EXPECT_EQ(readFile(out), "the old output") << "a failure keeps the old output";
        EXPECT_FALSE(fs::exists(missingIni)) << "no INI is made without a dialog's settings";
    }
    // Nothing else is left in the folder (no temporary files).
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir.path()))
        ++files;
    // The four are text.mp4, none.ini, big.mp4 and out.mp4; lost.mp4 and missing.ini are named in
    // the cases but must never come into being.
    EXPECT_EQ(files, 4u);
}

// Tests that load the plug-in from elsewhere or change the host's
// registrations: each starts from a fresh load and leaves the host as the
// other tests find it, the plug-in registered and loaded from the program's
// folder.
class QuickTimePlugInTest : public ::testing::Test {
protected:
    // Drops what an earlier test loaded, so that the first run in the test has to look for the
    // plug-in again.
    void SetUp() override { tools::ForgetReelKit(); }
    // Undoes in turn what a test here may have changed: the program's path, the classes registered
    // with the host and the tool's bound members. If fake classes stayed registered, the next load
    // would find its names taken and later tests would fail far from the cause.
    void TearDown() override {
        fw::SpecialFolder::SetExecutableFile(
            fw::FolderItem::FromPath(VIDMORI_APP_DIR "/Vidmori.app/Contents/MacOS/vidmori"));
        fw::PluginHost::Instance().ResetRegistrations();
        tools::ForgetReelKit();
    }
};

// The tool runs the plug-in: without it, or with one that lacks a member the
// tool binds, a run ends with -50 and a line naming what is missing.
TEST_F(QuickTimePlugInTest, AMissingOrUnfitPlugInEndsTheRunWithALine) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string out = dir / "out.mp4";
    writeFile(out, "the old output");
    // Moves the program into the temporary folder, which has no plug-in beside it.
    fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(dir / "vidmori"));
    // The second mode stands for an export and passes no option at all. With the plug-in present
    // the same arguments end in -2, as cancelled, so -50 here shows that the plug-in is needed
    // before any settings are asked for.
    for (const char *mode : {"-f", "-c"}) {
        const std::vector<std::string> args = std::string(mode) == "-f"
                                                  ? std::vector<std::string>{in, out, "-f"}
                                                  : std::vector<std::string>{in, out};
        const ToolRun run = runTool(line(dir.path(), args));
        EXPECT_EQ(run.result, -50) << run.log;
        EXPECT_TRUE(contains(run.log, "A>QuickTime: ReelKit.so cannot be loaded: ")) << run.log;
    }
    EXPECT_EQ(readFile(out), "the old output");

    // Loaded, but its classes and members are not what the tool binds.
    fw::PluginHost &host = fw::PluginHost::Instance();
    // With no class registered, binding stops at the first class it looks for. It is called
    // directly here, without a load that would register the real classes.
    host.ResetRegistrations();
    std::string error;
    EXPECT_FALSE(tools::BindReelKit(host, error));
    EXPECT_EQ(error, "ReelKit.so has no class QTAtomContainerQRN");

    // The one method has the name of a member the tool uses but answers a String, where the tool
    // takes a number. The error expected below names QTInsertChild, which this class lacks
    // altogether.
    static REALmethodDefinition methods[] = {
        {reinterpret_cast<REALproc>(+[](REALobject, std::int32_t) -> REALstring { return nullptr; }), nullptr,
         "QTGetAtomType(atom As Integer) As String", 0},
    };
    // Fills in just enough of a class for the host to register it; c{} leaves the other fields
    // zero. The lambdas capture nothing, which is what lets the unary plus turn them into plain
    // function pointers.
    auto fakeClass = [](const char *name, REALmethodDefinition *members, std::intptr_t count) {
        REALclassDefinition c{};
        c.version = 9;
        c.name = name;
        c.dataSize = sizeof(void *);
        c.constructor = +[](REALobject) {};
        c.destructor = +[](REALobject) {};
        c.methods = members;
        c.methodCount = count;
        return c;
    };
    // Static, so the definitions handed to the host by address stay valid after the test body,
    // until TearDown resets the registrations.
    static REALclassDefinition container = fakeClass("QTAtomContainerQRN", methods, 1);
    static REALclassDefinition component = fakeClass("ComponentInstanceQRN", nullptr, 0);
    host.RegisterClass(&container, false);
    host.RegisterClass(&component, false);
    // The whole declaration is part of the message, so a changed parameter name or type in the
    // tool's binding shows up here too.
    const std::string missing =
        "ReelKit.so has no member QTAtomContainerQRN.QTInsertChild(parentAtom As Integer, atomType As "
        "Integer, atomid As Integer, index As Integer, dataSize As Integer, data As MemoryBlock) As Integer";
    EXPECT_FALSE(tools::BindReelKit(host, error));
    EXPECT_EQ(error, missing);

    // A run loads the plug-in, whose classes of those names are taken.
    fw::SpecialFolder::SetExecutableFile(
        fw::FolderItem::FromPath(VIDMORI_APP_DIR "/Vidmori.app/Contents/MacOS/vidmori"));
    // ForgetReelKit is not called between the failed runs above and this one, so the test also
    // relies on a failed load being tried again: the message must now be about the member and no
    // longer about the file.
    const ToolRun run = runTool(line(dir.path(), {in, out, "-f"}));
    EXPECT_EQ(run.result, -50) << run.log;
    EXPECT_TRUE(contains(run.log, "A>QuickTime: " + missing + "\n")) << run.log;
    EXPECT_EQ(readFile(out), "the old output");
}

// After the host forgot its registrations, loading the plug-in again
// registers it again (it stays loaded all along).
TEST_F(QuickTimePlugInTest, APlugInLoadedAgainAfterAResetRegistersAgain) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    ASSERT_EQ(runTool(line(dir.path(), {in, dir / "one.mp4", "-f"})).result, 0);
    // Both calls are needed: the reset empties the host, and forgetting makes the tool load and
    // bind again instead of going on with the members it bound for the first run.
    fw::PluginHost::Instance().ResetRegistrations();
    tools::ForgetReelKit();
    const ToolRun run = runTool(line(dir.path(), {in, dir / "two.mp4", "-f"}));
    EXPECT_EQ(run.result, 0) << run.log;
    EXPECT_EQ(StreamHash(dir / "two.mp4"), StreamHash(in));
}

// The plug-in's global member asks the host to start the movie toolbox; the
// program's host does, so it answers 1.
TEST(QuickTimeToolTest, ThePlugInsEnterMoviesAnswersThatTheToolboxStarted) {
    // Called for its effect: the global can be bound only once the plug-in has been loaded and has
    // registered it.
    qttool::ReelKit();
    const auto enterMovies =
        fw::PluginHost::Instance().BindGlobal<std::int32_t()>("REALenterMoviesQRN as Integer");
    // Stops the test here, since calling an empty function on the next line would end the whole
    // program.
    ASSERT_NE(enterMovies, nullptr);
    EXPECT_EQ(enterMovies(), 1);
}

TEST(QuickTimeToolTest, FlatteningPutsTheRecordFirstAndKeepsStreamsAndHeaders) {
    TempFolder dir;
    for (const Movie movie : {Movie::ThreeGpp, Movie::Psp, Movie::FastStart, Movie::Ismv}) {
        const std::string in = MovieFile(movie);
        // Kept to prove at the end of the round that flattening did not touch its input.
        const std::string before = readFile(in);
        // The same name serves all four movies, so every round after the first also replaces an
        // existing output.
        const std::string out = dir / "flat.mp4";
        const ToolRun run = runTool(line(dir.path(), {in, out, "-f"}));
        ASSERT_EQ(run.result, 0) << run.log;
        EXPECT_TRUE(contains(run.log, "Flatten....\n"));
        const std::vector<AtomEntry> atoms = ListAtoms(readFile(out));
        const auto moov = Find(atoms, "/moov");
        const auto mdat = Find(atoms, "/mdat");
        ASSERT_FALSE(moov.empty());
        ASSERT_FALSE(mdat.empty());
        // A player can start before the whole file has arrived only when the record stands ahead
        // of the media data, so the first moov must have the lower offset.
        EXPECT_LT(moov.front().offset, mdat.front().offset);
        EXPECT_EQ(StreamHash(out), StreamHash(in));
        EXPECT_EQ(ProbeTag(out, "creation_time"), ProbeTag(in, "creation_time"));
        EXPECT_EQ(readFile(in), before);
    }
}

TEST(QuickTimeToolTest, AnExportTakesItsSettingsFromTheIniAndTheInputsCreationTime) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::Psp);
    // 3GPP, MPEG-4 video 128x96 at 10 fps, AMR audio (exported as AAC), mono 8 kHz.
    qt::ExportSettings settings = qt::DefaultExportSettings(qt::FourCC("3gpp"));
    settings.width = 128;
    settings.height = 96;
    // Frame rates are 16.16 fixed point: 10 fps is 10 * 65536 = 655360.
    settings.frameRate = 10 << 16;
    settings.audioCodec = qt::kAudioCodecAMR;
    settings.sampleRate = 8000;
    settings.channels = 1;
    settings.audioBitRate = 12000;
    const std::string ini = dir / "cores/export.ini";
    // The folder that line() puts the tool in; export.ini must lie there to be found by its bare
    // name.
    fs::create_directories(dir / "cores");
    {
        TINIFile store(ini, true);
        qt::QTAtomContainer container = qt::SettingsToAtomContainer(settings);
        // This tool is never run, so its command line does not matter; it only lends its
        // WriteAllAtom, which starts at the root atom 0 and at section "0".
        tools::CVI3ZARUzirezu tool("x");
        tool.WriteAllAtom(store, qttool::PluginContainer(container).get(), 0, "0");
        // The INI must be on disk before the run reads it, so the result of the write is checked
        // here and the block ends the store's life.
        ASSERT_TRUE(store.Free());
    }
    // A relative INI path is taken in the tool's folder.
    const ToolRun run = runTool(line(dir.path(), {in, dir / "out.3gp", "-c", "export.ini"}));
    ASSERT_EQ(run.result, 0) << run.log;
    EXPECT_TRUE(contains(run.log, "A>Export: no AMR encoder on this system, AAC is used instead\n"))
        << run.log;
    EXPECT_TRUE(contains(run.log, "Convert movie to file....\n")) << run.log;
    // The path stands in single quotes for the shell, so the temporary folder's name must not
    // contain one.
    const std::string probe =
        Capture("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,"
                "channels -of compact '" +
                dir / "out.3gp" + "'");
    EXPECT_TRUE(contains(probe, "codec_name=mpeg4|width=128|height=96")) << probe;
    EXPECT_TRUE(contains(probe, "codec_name=aac|sample_rate=8000|channels=1")) << probe;
    EXPECT_EQ(ProbeTag(dir / "out.3gp", "creation_time"), ProbeTag(in, "creation_time"));
    // Without this, two missing tags would compare as equal above and the test would prove
    // nothing.
    EXPECT_FALSE(ProbeTag(in, "creation_time").empty());
}

TEST(QuickTimeToolTest, AnExportGivesItsOutputTheTitleGivenWithN) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::Psp);
    fs::create_directories(dir / "cores");
    struct Case {
        const char *type, *ext;
        std::vector<std::string> title; // the option and its value
        std::string expected;
    };
    // The first title has quotes, a dollar sign and a space, which must arrive unchanged. "-N"
    // works like "-n" and takes whatever follows as its value, even "-f"; the log line for a
    // conversion checked below shows that no flattening took place. The last row writes out.3gp
    // again, which the first row left with a title, so an empty result also shows that the old
    // title is gone.
    const std::vector<Case> cases = {
        {"3gpp", ".3gp", {"-n", "題名 'q' $x"}, "題名 'q' $x"},
        {"mpg4", ".mp4", {"-N", "-f"}, "-f"}, // a value, not the flattening option
        {"MooV", ".mov", {"-n", "Title"}, "Title"},
        {"3gpp", ".3gp", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.expected);
        qt::ExportSettings settings = qt::DefaultExportSettings(qt::OSTypeFromString(c.type));
        settings.width = 128;
        settings.height = 96;
        {
            TINIFile store(dir / "cores/export.ini", true);
            qt::QTAtomContainer container = qt::SettingsToAtomContainer(settings);
            tools::CVI3ZARUzirezu tool("x");
            tool.WriteAllAtom(store, qttool::PluginContainer(container).get(), 0, "0");
            ASSERT_TRUE(store.Free());
        }
        const std::string out = dir / (std::string("out") + c.ext);
        std::vector<std::string> args = {in, out, "-c", "export.ini", "-t", c.type};
        args.insert(args.end(), c.title.begin(), c.title.end());
        const ToolRun run = runTool(line(dir.path(), args));
        ASSERT_EQ(run.result, 0) << run.log;
        EXPECT_TRUE(contains(run.log, "Convert movie to file....\n")) << run.log;
        // Stays empty when no record matches, which is what the row without a title expects.
        std::string title;
        for (const qt::MetaDataRecord &r : qt::ReadUserDataRecords(out))
            if (r.key == "\251nam")
                title = r.value;
        EXPECT_EQ(title, c.expected);
    }
}

// The settings INI: the written form, reading it back, and hand-edited files.
class SettingsIniTest : public ::testing::Test {
protected:
    // Sends the container through the plug-in, as WriteAllAtom reads from a plug-in object, and
    // returns the INI's text.
    std::string write(qt::QTAtomContainer &container) {
        const std::string path = dir / "s.ini";
        TINIFile store(path, true);
        tool.WriteAllAtom(store, qttool::PluginContainer(container).get(), 0, "0");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that has one.
        EXPECT_TRUE(store.Free());
        return readFile(path);
    }
    // The way back: the text becomes a file, ReadAllAtom fills an empty plug-in container from
    // section "0" down, and the result is copied out for dump to compare. The reader is a tool of
    // its own, so nothing can carry over from the one that wrote.
    qt::QTAtomContainer read(const std::string &text) {
        const std::string path = dir / "r.ini";
        writeFile(path, text);
        TINIFile store(path);
        const fw::ObjectRef container = qttool::PluginContainer(qt::QTAtomContainer());
        tools::CVI3ZARUzirezu reader("x");
        reader.ReadAllAtom(store, container.get(), 0, "0");
        return qttool::ToolboxContainer(container.get());
    }
    // The tree as text: type, id, data in hex, children in brackets.
    static std::string dump(const qt::QTAtomContainer &c, qt::QTAtom parent = 0) {
        std::string text;
        for (qt::QTAtom a = c.QTNextChildAnyType(parent, 0); a; a = c.QTNextChildAnyType(parent, a)) {
            qt::QTAtomType type = 0;
            qt::QTAtomID id = 0;
            c.QTGetAtomTypeAndID(a, type, id);
            text += qt::FourCCBytes(type) + "#" + std::to_string(id);
            if (const auto data = c.QTGetAtomDataPtr(a)) {
                text += "=";
                // Unsigned, so that a byte from 80 up is not negative as an index: AB gives 10 and
                // 11, the digits A and B.
                for (unsigned char b : *data) {
                    static const char digits[] = "0123456789ABCDEF";
                    text += digits[b >> 4];
                    text += digits[b & 15];
                }
            }
            const std::string inner = dump(c, a);
            if (!inner.empty())
                text += "[" + inner + "]";
            text += " ";
        }
        return text;
    }
    TempFolder dir;
    tools::CVI3ZARUzirezu tool{"x"};
};

TEST_F(SettingsIniTest, ATreeIsWrittenAsSectionsAndReadBackTheSame) {
    qt::QTAtomContainer c;
    const qt::QTAtom a = c.QTInsertChild(0, qt::FourCC("aaaa"), 1, 0, std::nullopt);
    c.QTInsertChild(a, qt::FourCC("bbbb"), 1, 0, std::string("\x01\x02", 2));
    c.QTInsertChild(0, qt::FourCC("cccc"), 2, 0, std::string("\x12\xAB", 2));
    const std::string text = write(c);
    // A section is named by the path of indexes from the root, so [0:0:0] is the first child of
    // the first child. An atom without data still writes size=0 and an empty data line, while
    // childs is written below the root only for an atom that has children.
    EXPECT_EQ(text,
              "[0]\nchilds=2\n[0:0]\natom=aaaa\nid=1\nsize=0\ndata=\nchilds=1\n[0:0:0]\natom=bbbb\nid=1\n"
              "size=2\ndata=0102\n[0:1]\natom=cccc\nid=2\nsize=2\ndata=12AB\n");
    EXPECT_EQ(dump(read(text)), dump(c));
    EXPECT_EQ(dump(c), "aaaa#1[bbbb#1=0102 ] cccc#2=12AB ");

    qt::QTAtomContainer empty;
    EXPECT_EQ(write(empty), "[0]\nchilds=0\n");
    EXPECT_EQ(dump(read("[0]\nchilds=0\n")), "");
}

TEST_F(SettingsIniTest, ElevenChildrenNegativeIdsAndShortDataReadBackInIndexOrder) {
    qt::QTAtomContainer c;
    const qt::QTAtom parent = c.QTInsertChild(0, qt::FourCC("root"), -7, 0, std::nullopt);
    // Eleven children reach index 10, which sorts before 2 as text, so the order survives only if
    // indexes are taken as numbers. The ids start at 0 and the parent's is negative, so neither
    // may be taken as missing.
    for (int i = 0; i < 11; ++i)
        c.QTInsertChild(parent, qt::FourCC("kid "), i, 0, std::string(1, static_cast<char>(i)));
    EXPECT_EQ(dump(read(write(c))), dump(c));
    // Sections in any order, data shorter than its size.
    const std::string text = "[0:0:1]\natom=two \nid=2\n[0]\nchilds=1\n[0:0]\natom=one \nchilds=2\n"
                             "[0:0:0]\natom=zero\nsize=3\ndata=0A\n";
    EXPECT_EQ(dump(read(text)), "one #1[zero#1=0A0000 two #2 ] ");
}

TEST_F(SettingsIniTest, HugeCountsAndSizesNeitherHangNorAllocate) {
    const auto start = std::chrono::steady_clock::now();
    // The counts are the largest signed 32-bit number, so trying every index up to them would take
    // far too long. Sections that exist are still found across gaps, at index 5 and at 9999999. A
    // size of 2000000000 with one byte of data, like a negative one, leaves the atom without data
    // instead of filling it up.
    const std::string text = "[0]\nchilds=2147483647\n[0:0]\natom=big \nid=1\nsize=2000000000\ndata=FF\n"
                             "childs=2147483647\n[0:0:5]\natom=leaf\nsize=-4\n[0:9999999]\natom=far \n";
    const qt::QTAtomContainer c = read(text);
    // A generous limit, meant to tell a reader that skips the gaps from one that counts through
    // them, not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(dump(c), "big #1[leaf#1 ] far #1 ");
}

TEST_F(SettingsIniTest, OurSettingsSurviveTheIniAndAContainerWithoutThemGivesTheDefaults) {
    qt::ExportSettings s = qt::DefaultExportSettings(qt::FourCC("mpg4"));
    s.videoCodec = qt::kVideoCodecH263;
    s.width = 352;
    s.height = 288;
    // 0x1DF853 is 1964115, and divided by 65536 that is about 29.97002; the low 16 bits are not
    // zero, so a loss of the fraction on the way would show.
    s.frameRate = 0x1DF853; // 29.97
    s.audioCodec = qt::kCodecNone;
    qt::QTAtomContainer c = qt::SettingsToAtomContainer(s);
    std::vector<std::string> warnings;
    EXPECT_EQ(qt::SettingsFromAtomContainer(read(write(c)), qt::FourCC("mpg4"), warnings), s);
    EXPECT_TRUE(warnings.empty());
    // The type is handed over separately, so even an empty container leads to the defaults of the
    // right exporter.
    EXPECT_EQ(qt::SettingsFromAtomContainer(read("[0]\nchilds=0\n"), qt::FourCC("3gpp"), warnings),
              qt::DefaultExportSettings(qt::FourCC("3gpp")));
    // The vector was still empty after the first call, so the one warning comes from the empty
    // container.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("A>", 0), 0u);
}

} // namespace
