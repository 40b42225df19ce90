/*
 * Takes a file's length and sound rates from its movie record when that reading succeeds, and
 * otherwise probes its streams through the Libav functions.
 */
#include "platform/musiclibrary/TrackProperties.h"

#include <algorithm>
#include <optional>

#include "platform/musiclibrary/IsoTrackProperties.h"
#include "platform/quicktime/LibavBackend.h"
#include "platform/quicktime/MoviesError.h"

namespace musiclibrary {

TrackProperties ReadTrackProperties(const std::string &path) {
    if (const std::optional<TrackProperties> fromRecord = ReadIsoTrackProperties(path))
        return *fromRecord;
    TrackProperties p;
    const qt::LibavFunctions *libav = qt::Libav();
    qt::MovieStreams streams;
    if (!libav || libav->probeMovieStreams(path, streams) != qt::noErr)
        return p;
    // Negative values from the probe become 0, which stands for unknown.
    p.lengthMs = std::max<std::int64_t>(streams.duration, 0);
    p.bitRateKbps = KilobitsPerSecond(streams.soundBitRate);
    p.sampleRate = std::max(streams.soundSampleRate, 0);
    return p;
}

std::int64_t KilobitsPerSecond(std::int64_t bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return 0;
    // Rounding on the remainder avoids the overflow that adding 500 first could cause: 127,499
    // gives 127, 127,500 gives 128.
    return bitsPerSecond / 1000 + (bitsPerSecond % 1000 >= 500 ? 1 : 0);
}

} // namespace musiclibrary
