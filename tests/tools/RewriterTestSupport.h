#pragma once
// Helpers for the atom rewriter's tests: in-process tool runs, movies made by
// the system's ffmpeg, stream hashes, atom listings and small byte builders.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Mp4Bytes.h"
#include "tests/support/TempFolder.h"

namespace rwtest {

using vmtest::TempFolder;

struct ToolRun {
    std::int32_t result = 0;
    std::string log;
};

// Runs the atom rewriter in-process on a command line, collecting its log.
ToolRun RunRewriter(const std::string &line);
// A rewriter line for the given arguments, each between double quotes; the
// tool path is toolFolder/cores/RADEVuzavur.
std::string RewriterLine(const std::string &toolFolder, const std::vector<std::string> &args);

enum class Movie {
    ThreeGpp,   // mpeg4 + AAC, moov after mdat, no creation time
    ThreeGpp2,  // the same as 3GPP2
    FastStart,  // ThreeGpp with moov first
    Psp,        // ffmpeg's PSP muxer, 29.97 fps, creation time 3313000000
    Fragmented, // fragmented at key frames, with ffmpeg's fragment index
    VideoOnly,  // mp4 without audio
    AudioOnly,  // mp4 without video
    Ismv,       // version-1 track and media headers
};
// The movie's path; made once and kept in the build tree for later tests.
std::string MovieFile(Movie movie);

// The hash of every packet of every stream ("" when ffmpeg fails or complains).
std::string StreamHash(const std::string &path, bool ignoreEditList = false);
// One format tag as ffprobe reads it ("" when none).
std::string ProbeTag(const std::string &path, const std::string &tag);
// Runs a command through the shell; returns its standard output.
std::string Capture(const std::string &command, int *status = nullptr);

using vmtest::readFile;
using vmtest::writeFile;

struct AtomEntry {
    std::string path; // "/moov/trak/tkhd"
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
// The atoms of a file, containers walked; at most 32 levels deep.
std::vector<AtomEntry> ListAtoms(const std::string &bytes);
std::vector<AtomEntry> Find(const std::vector<AtomEntry> &atoms, const std::string &path);

// Byte builders, under the names these tests use.
inline std::string U16(std::uint16_t value) {
    return vmtest::be16(value);
}
inline std::string U32(std::uint32_t value) {
    return vmtest::be32(value);
}
inline std::string U64(std::uint64_t value) {
    return vmtest::be64(value);
}
inline std::uint32_t GetU32(const std::string &bytes, std::uint64_t offset) {
    return static_cast<std::uint32_t>(vmtest::readBe(bytes, offset, 4));
}
inline std::uint64_t GetU64(const std::string &bytes, std::uint64_t offset) {
    return vmtest::readBe(bytes, offset, 8);
}
inline std::string Atom(const std::string &type, const std::string &payload) {
    return vmtest::atom(type, payload);
}
// A version-0 track header with the given id, duration, volume, width, height.
std::string Tkhd(std::uint32_t id, std::uint32_t duration, std::uint16_t volume, std::uint16_t width,
                 std::uint16_t height);

} // namespace rwtest

#include "tools/RADEVuzavur.h"

namespace rwtest {

// The rewriter with its phases and state open to the tests.
class RewriterProbe : public CRADEVuzavur {
public:
    using CRADEVuzavur::A5504T;
    using CRADEVuzavur::AddDriftPos;
    using CRADEVuzavur::AddDriftTable;
    using CRADEVuzavur::AddPspItems;
    using CRADEVuzavur::audch;
    using CRADEVuzavur::AudioTrkID;
    using CRADEVuzavur::audr;
    using CRADEVuzavur::baseOffset;
    using CRADEVuzavur::Build_mfra;
    using CRADEVuzavur::CRADEVuzavur;
    using CRADEVuzavur::creationTime;
    using CRADEVuzavur::DeleteItem;
    using CRADEVuzavur::DriftItem;
    using CRADEVuzavur::DriftPos;
    using CRADEVuzavur::DriftTable;
    using CRADEVuzavur::forceTitle;
    using CRADEVuzavur::ForceWidth;
    using CRADEVuzavur::FragmentIndex;
    using CRADEVuzavur::InsertItem;
    using CRADEVuzavur::MakeTimestamps;
    using CRADEVuzavur::mInFile;
    using CRADEVuzavur::mIniFile;
    using CRADEVuzavur::Moof;
    using CRADEVuzavur::moovSize;
    using CRADEVuzavur::mOutFile;
    using CRADEVuzavur::mResult;
    using CRADEVuzavur::mTimestampText;
    using CRADEVuzavur::muxab1;
    using CRADEVuzavur::muxab2;
    using CRADEVuzavur::muxvb1;
    using CRADEVuzavur::muxvb2;
    using CRADEVuzavur::PspProfileItem;
    using CRADEVuzavur::RADEVuzavur_Drift;
    using CRADEVuzavur::RADEVuzavur_ScanFile;
    using CRADEVuzavur::ReadArguments;
    using CRADEVuzavur::ReadProfile;
    using CRADEVuzavur::ReadProfileLists;
    using CRADEVuzavur::SettleDrift;
    using CRADEVuzavur::Title;
    using CRADEVuzavur::VideoTrkID;
    using CRADEVuzavur::VideoTScale;
    using CRADEVuzavur::vidh;
    using CRADEVuzavur::vidr;
    using CRADEVuzavur::vidw;

    // The start values of a run and the container list, as the run sets them.
    void Prepare();
    // Scans a file the way a run does.
    void Scan(const std::string &path);
};

} // namespace rwtest
