#include "platform/musiclibrary/TrackProperties.h"

#include <algorithm>

#include "platform/quicktime/LibavBackend.h"
#include "platform/quicktime/MoviesError.h"

namespace musiclibrary {

TrackProperties ReadTrackProperties(const std::string &path) {
    TrackProperties p;
    const qt::LibavFunctions *libav = qt::Libav();
    qt::MovieStreams streams;
    if (!libav || libav->readMovieStreams(path, streams) != qt::noErr)
        return p;
    p.lengthMs = std::max<std::int64_t>(streams.duration, 0);
    p.bitRateKbps = std::max<std::int64_t>(streams.soundBitRate, 0) / 1000;
    p.sampleRate = std::max(streams.soundSampleRate, 0);
    return p;
}

} // namespace musiclibrary
