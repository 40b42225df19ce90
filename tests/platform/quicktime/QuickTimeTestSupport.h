#pragma once
// Test helpers for movie metadata: big-endian byte builders for atoms, ID3 tags
// and CP932 text, media made by the system's ffmpeg, and the shared test files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framework/Shell.h"
#include "tests/support/Mp4Bytes.h"
#include "tests/support/TempFolder.h"

namespace qttest {

using Bytes = vmtest::Bytes;

using vmtest::atom;
using vmtest::atom64;
using vmtest::be16;
using vmtest::be32;
using vmtest::be64;
using vmtest::fullAtom;

// An iTunes-list "data" atom with its data type and an empty locale.
inline Bytes dataAtom(std::uint32_t type, const Bytes &value) {
    return atom("data", be32(type) + be32(0) + value);
}
// A handler atom naming handler (such as "mdir" or "mdta").
inline Bytes hdlrAtom(const Bytes &handler) {
    return fullAtom("hdlr", be32(0) + handler + Bytes(12, '\0') + Bytes(1, '\0'));
}
// A classic user-data text record: length, language code, text.
inline Bytes textRecord(std::uint16_t language, const Bytes &text) {
    return be16(static_cast<std::uint32_t>(text.size())) + be16(language) + text;
}
// A packed ISO 639-2 language code.
inline std::uint16_t isoLanguage(const char *code) {
    return static_cast<std::uint16_t>(((code[0] - 0x60) << 10) | ((code[1] - 0x60) << 5) | (code[2] - 0x60));
}

// A minimal MP4 around a moov payload (ftyp, moov).
inline Bytes isoFile(const Bytes &moovPayload) {
    return atom("ftyp", Bytes("isom") + be32(0) + "isom") + atom("moov", moovPayload);
}

// CP932 bytes of common test texts.
inline const Bytes kTitleCp932 = "\x83\x65\x83\x58\x83\x67\x91\xE8\x96\xBC"; // テスト題名
inline const Bytes kTitleUtf8 = "テスト題名";
inline const Bytes kArtistCp932 = "\x89\xCC\x8E\xE8"; // 歌手
inline const Bytes kArtistUtf8 = "歌手";

// An ID3v2.3 tag whose text frames hold bytes in encoding 0 ("Latin-1"), as
// Japanese Windows taggers wrote CP932.
inline Bytes id3v23Latin1(const std::vector<std::pair<Bytes, Bytes>> &frames) {
    Bytes body;
    for (const auto &[id, text] : frames)
        body += id + be32(static_cast<std::uint32_t>(1 + text.size())) + be16(0) + Bytes(1, '\0') + text;
    const auto size = static_cast<std::uint32_t>(body.size());
    const Bytes syncsafe{static_cast<char>((size >> 21) & 0x7F), static_cast<char>((size >> 14) & 0x7F),
                         static_cast<char>((size >> 7) & 0x7F), static_cast<char>(size & 0x7F)};
    return Bytes("ID3") + Bytes{'\x03', '\0', '\0'} + syncsafe + body;
}

using vmtest::readFile;

// Runs the system's ffmpeg quietly; true when it made its output.
inline bool ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return fw::Shell::Run(argv, 60000).status.Ok();
}

// The seconds ffprobe gives for what of path: "format" (the movie header)
// or a stream ("v:0", "a:0").
inline double probed(const std::string &path, const std::string &what) {
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    if (what != "format")
        argv.insert(argv.end(), {"-select_streams", what});
    argv.insert(argv.end(), {"-show_entries", what == "format" ? "format=duration" : "stream=duration", "-of",
                             "csv=p=0", path});
    return std::atof(fw::Shell::Run(argv, 60000).output.c_str());
}

// The times (seconds) at which ffmpeg's own reading of path shows its
// pictures, in the order it gives them.
inline std::vector<double> pictureTimes(const std::string &path) {
    std::istringstream lines(fw::Shell::Run({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                             "-show_entries", "frame=pts_time", "-of", "csv=p=0", path},
                                            60000)
                                 .output);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::atof(line.c_str()));
    return times;
}

// About a second of audio (and for video containers, a small picture) with the
// given -metadata options, as path. codec picks an encoder the container takes.
inline bool makeMedia(const std::string &path, const std::vector<std::string> &metadata, bool video,
                      const std::vector<std::string> &codec = {}) {
    std::vector<std::string> args;
    if (video)
        args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1"};
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=1"});
    args.insert(args.end(), codec.begin(), codec.end());
    for (const std::string &m : metadata)
        args.insert(args.end(), {"-metadata", m});
    args.push_back(path);
    return ffmpeg(args);
}

// Every file under the shared test media.
inline std::vector<std::string> sharedTestFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(VIDMORI_SHARED_TESTDATA "/mp4", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path().string());
    return files;
}

} // namespace qttest
