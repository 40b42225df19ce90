#pragma once
// The samples of a fragmented movie's fragments: each movie fragment (moof)
// of the file, in file order, read track fragment by track fragment (traf)
// into its runs of samples (trun), with the defaults the track fragment
// header (tfhd) and the movie's track extends atoms (trex) give, and where
// each run's data lies in the file. The walk is bounded: the file's atoms are
// read through a small window, a fragment larger than a movie record is not
// read, and a run holds no more samples than its atom has room for.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qt {

class ReadOnlyFile;

// A track's sample defaults from its track extends atom (trex).
struct TrackExtends {
    std::uint32_t sampleDescription = 1;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

// The track extends atoms of a movie record's mvex, by track ID.
std::map<std::uint32_t, TrackExtends> ReadTrackExtends(std::string_view mvex);

// A sample's flags that mark it as no sync sample.
inline constexpr std::uint32_t kSampleIsNonSync = 0x10000;

struct FragmentSample {
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::int32_t compositionOffset = 0; // read signed in either version, as writers use it
};

// One run of samples of one track, its data in one stretch of the file.
struct TrackRun {
    std::uint32_t trackID = 0;
    std::uint32_t sampleDescription = 1;
    // The decoding time of the run's first sample when its track fragment
    // gives one (tfdt, on its first run only), media units.
    std::optional<std::uint64_t> decodeTime;
    std::uint64_t dataOffset = 0; // where the first sample's data starts in the file
    std::uint64_t dataSize = 0;   // the bytes of all of them
    std::vector<FragmentSample> samples;
};

enum class FragmentWalk { Whole, Stopped, Damaged };

// Calls onRun for each run of samples of the movie fragments of file, in file
// order, with the defaults of extends: Whole after every fragment, Stopped
// when onRun answered false, Damaged (with why) at a fragment that cannot be
// read (a run or header cut short, a fragment past the cap, an atom that
// does not fit the file); the runs before it have been handed on.
FragmentWalk ForEachTrackRun(const ReadOnlyFile &file, const std::map<std::uint32_t, TrackExtends> &extends,
                             const std::function<bool(const TrackRun &)> &onRun, std::string &why);

} // namespace qt
