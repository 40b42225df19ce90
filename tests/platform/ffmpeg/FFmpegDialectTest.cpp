/*
 * Checks the layer between old-style ffmpeg command lines and the installed ffmpeg, in both
 * directions. Going in, an argument vector is rewritten to current options, with notes about what
 * changed; coming out, lines of ffmpeg's output are read for progress times, known error phrases
 * and the overwrite question. Most tests are tables of input and expected result and need no
 * outside program. The last one passes a translated line through the shell to the real ffmpeg and
 * reads the tags back with ffprobe, so both must be on PATH.
 */
#include "platform/ffmpeg/FFmpegDialect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace ffmpegdialect;
using Args = std::vector<std::string>;

TEST(FFmpegDialect, TranslatesOldOptions) {
    struct Case {
        Args in;
        Args out;
    };
    const std::vector<Case> cases = {
        {{"ffmpeg", "-i", "in", "-title", "夏 の\"歌", "-author", "A", "out.mp4"},
         {"ffmpeg", "-i", "in", "-metadata", "title=夏 の\"歌", "-metadata", "artist=A", "out.mp4"}},
        {{"ffmpeg", "-i", "in", "-year", "2007", "-track", "3", "-album", "B", "-comment", "c", "-copyright",
          "d", "o"},
         {"ffmpeg", "-i", "in", "-metadata", "date=2007", "-metadata", "track=3", "-metadata", "album=B",
          "-metadata", "comment=c", "-metadata", "copyright=d", "o"}},
        {{"ffmpeg", "-b", "300", "-ab", "64", "o"}, {"ffmpeg", "-b:v", "300k", "-b:a", "64k", "o"}},
        {{"ffmpeg", "-b", "300k", "-ab", "128000", "o"}, {"ffmpeg", "-b:v", "300k", "-b:a", "128000", "o"}},
        {{"ffmpeg", "-acodec", "libfaac", "-vcodec", "xvid", "o"},
         {"ffmpeg", "-acodec", "aac", "-vcodec", "mpeg4", "o"}},
        {{"ffmpeg", "-vcodec", "h264", "-vpre", "default", "o"}, {"ffmpeg", "-vcodec", "libx264", "o"}},
        {{"ffmpeg", "-sameq", "o"}, {"ffmpeg", "-q:v", "1", "o"}},
        {{"ffmpeg", "-deinterlace", "o"}, {"ffmpeg", "-vf", "yadif", "o"}},
        {{"ffmpeg", "-s", "320x240", "-padtop", "20", "-padbottom", "20", "o"},
         {"ffmpeg", "-vf", "scale=320:200,pad=320:240:0:20:black", "o"}},
        {{"ffmpeg", "-croptop", "8", "-vf", "hflip", "o"},
         {"ffmpeg", "-vf", "crop=iw-0:ih-8:0:8,hflip", "o"}},
        {{"ffmpeg", "-i", "in", "-f", "PSP", "o"}, {"ffmpeg", "-i", "in", "-f", "PSP", "o"}},
        {{"ffmpeg", "-title"}, {"ffmpeg", "-title"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranslateArguments(c.in).argv, c.out) << c.in.back();
    }
    // Notes appear only when something was rewritten; a line that is already current gives none.
    EXPECT_FALSE(TranslateArguments({"ffmpeg", "-title", "x", "o"}).notes.empty());
    EXPECT_TRUE(TranslateArguments({"ffmpeg", "-i", "a", "o"}).notes.empty());
}

TEST(FFmpegDialect, ReadsBothTimeForms) {
    struct Case {
        const char *text;
        double seconds;
    };
    // Text after the number is ignored: "01:02:03.50 bitrate" is 3600 + 120 + 3.5 = 3723.5. A
    // negative time, such as ffmpeg can print before the first frame, and unreadable text both
    // count as zero.
    const Case cases[] = {
        {"12.34", 12.34},
        {"00:00:12.34", 12.34},
        {"01:02:03.50 bitrate", 3723.5},
        {"-577014:32:22.77", 0.0},
        {"N/A", 0.0},
        {"", 0.0},
        {"83", 83.0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(TimeValueSeconds(c.text), c.seconds, 1e-9) << c.text;

    const std::string report =
        "frame=   25 fps=0.0 q=1.6 Lsize=      58kB time=00:00:01.02 bitrate= 466.0kbits/s speed=  15x";
    EXPECT_TRUE(IsProgressLine(report));
    EXPECT_NEAR(*ProgressSeconds(report), 1.02, 1e-9);
    EXPECT_NEAR(*ProgressSeconds("size= 1kB time=3.5 bitrate=1kbits/s"), 3.5, 1e-9);
    // A line without a time= field gives no value at all, which callers can tell from a time of
    // zero.
    EXPECT_FALSE(ProgressSeconds("Duration: 00:00:01.00").has_value());
    // This line also holds a time and a bitrate, but written with colons, so those words alone
    // must not make it a progress line.
    EXPECT_FALSE(IsProgressLine("Duration: 00:00:01.00, start: 0.000000, bitrate: 466 kb/s"));
}

TEST(FFmpegDialect, MatchesOldAndCurrentErrorWording) {
    struct Case {
        const char *line;
        int number;
    };
    // Number 0 stands for no match, because the loop below turns an empty result into 0. For the
    // line with two phrases, order in the phrase table decides, not order in the text: 101 is
    // given although "Unsupported codec" comes second.
    const Case cases[] = {
        {"Unsupported codec for output stream #0.0", 101},
        {"Unknown encoder 'foo'", 101},
        {"Automatic encoder selection failed for output stream #0:1.", 101},
        {"Could not write header for output file #0 (incorrect codec parameters ?)", 102},
        {"Error while opening encoder for output stream #0:0 - maybe incorrect parameters", 102},
        {"Could not find tag for codec h264 in stream #0, codec not currently supported in container", 103},
        {"Unrecognized option 'author'.", 104},
        {"[NULL @ 0x1] Unable to find a suitable output format for 'b.xyz'", 105},
        {"unable to open", 105},
        {"Requested output format 'foo' is not a suitable output format", 106},
        {"Unknown input format: 'foo'", 106},
        {"in.mp4: Invalid data found when processing input", 106},
        // the first phrase of the table wins
        {"Unknown format; Unsupported codec", 101},
        {"Stream #0:0: Video: mpeg4", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        auto m = MatchErrorPhrase(c.line);
        EXPECT_EQ(m ? m->number : 0, c.number) << c.line;
    }
    // Matching ignores case, and the result carries a text for the user besides the number.
    EXPECT_EQ(MatchErrorPhrase("UNABLE")->text, "Unable error");
    EXPECT_TRUE(IsOverwritePrompt("File 'b.mp4' already exists. Overwrite? [y/N] "));
    EXPECT_FALSE(IsOverwritePrompt("Overwrite"));
}

namespace {
// Returns what the command writes to standard output. The exit status is not looked at, so a
// failed command shows only as missing text; if popen fails, the loop is skipped and the result is
// empty.
std::string run(const std::string &cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> p(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 512> buf{};
    // A line longer than 511 bytes arrives in several pieces, which the appending joins again.
    while (p && fgets(buf.data(), buf.size(), p.get()))
        out += buf.data();
    return out;
}
// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

// The translated vector of an old-style line runs with the system's ffmpeg and the tags arrive.
TEST(FFmpegDialect, TranslatedOldLineRunsWithSystemFFmpeg) {
    // The process number keeps test programs that run at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("vm-dialect-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "out.mp4").string();
    // Both inputs are generated by lavfi, one second each, so no media file is needed. The options
    // are old ones that a current ffmpeg refuses or reads differently, such as libfaac and a bare
    // bitrate of 200.
    Args old = {
        "ffmpeg",  "-v",      "error",        "-f",       "lavfi",   "-i",     "testsrc=d=1:s=176x144",
        "-f",      "lavfi",   "-i",           "sine=d=1", "-vcodec", "mpeg4",  "-b",
        "200",     "-acodec", "libfaac",      "-ab",      "64",      "-title", "タイトル",
        "-author", "歌手",    "-deinterlace", "-y",       out};
    std::string cmd;
    for (const auto &a : TranslateArguments(old).argv)
        cmd += quote(a) + " ";
    // With standard input at /dev/null ffmpeg cannot wait for a key. A failure ends the test here,
    // since there would be no output to probe.
    ASSERT_EQ(std::system((cmd + " </dev/null").c_str()), 0) << cmd;
    const std::string tags =
        run("ffprobe -v error -show_entries format_tags=title,artist -of default=nw=1 " + quote(out));
    EXPECT_NE(tags.find("TAG:title=タイトル"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:artist=歌手"), std::string::npos) << tags;
    std::filesystem::remove_all(dir);
}
