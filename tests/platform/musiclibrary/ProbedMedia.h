#pragma once
// Media for the music library's tests: files of about a second made with
// ffmpeg's lavfi sources, and what ffprobe reports of them.
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/framework/Shell.h"
#include "platform/musiclibrary/TrackProperties.h"

namespace musiclibrary {

// How a test failure shows a track's properties.
inline void PrintTo(const TrackProperties &p, std::ostream *out) {
    *out << p.lengthMs << " ms, " << p.bitRateKbps << " kbit/s, " << p.sampleRate << " Hz";
}

} // namespace musiclibrary

namespace mltest {

// ffmpeg's input and codec arguments for each kind of file the tests add.
inline const std::string kSoundM4a = "-f lavfi -i sine=duration=1:sample_rate=44100 -c:a aac -b:a 96k";
inline const std::string kSoundMp3 =
    "-f lavfi -i sine=duration=1:sample_rate=44100 -c:a libmp3lame -b:a 128k";
inline const std::string kMovieMp4 = "-f lavfi -i testsrc=size=64x48:rate=10:duration=1"
                                     " -f lavfi -i sine=duration=1:sample_rate=48000"
                                     " -c:v mpeg4 -c:a aac -b:a 128k -shortest";

// What ffprobe reports of the file at path, in the units the library keeps:
// the container's length in milliseconds, and the first audio stream's bit
// rate in kbit/s, rounded to the nearest whole one, and its sample rate; 0
// for what it does not report.
inline musiclibrary::TrackProperties probed(const std::string &path) {
    const fw::ShellRunResult r =
        fw::Shell::Run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=bit_rate,sample_rate:format=duration", "-of", "default=nw=1", path},
                       60000);
    musiclibrary::TrackProperties p;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq),
                          value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (key == "duration")
            p.lengthMs = std::llround(std::atof(value.c_str()) * 1000);
        else if (key == "bit_rate")
            p.bitRateKbps = std::llround(std::atof(value.c_str()) / 1000);
        else if (key == "sample_rate")
            p.sampleRate = std::atoll(value.c_str());
    }
    return p;
}

} // namespace mltest
