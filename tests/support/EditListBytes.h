#pragma once
// Movies with edit lists of a test's own: an MP4 or QuickTime file made by
// ffmpeg (its movie record after its media data, so no chunk offset moves)
// with every track's edit list replaced by one built here.
#include <cstdint>
#include <stdexcept>

#include "tests/support/Mp4Bytes.h"

namespace vmtest {

// An edit-list entry in the 32-bit form (version 0) and in the 64-bit one
// (version 1), at normal speed.
inline Bytes elstEntry(std::uint32_t duration, std::int32_t mediaTime) {
    return be32(duration) + be32(static_cast<std::uint32_t>(mediaTime)) + be32(0x10000);
}
inline Bytes elstEntry64(std::uint64_t duration, std::int64_t mediaTime) {
    return be64(duration) + be64(static_cast<std::uint64_t>(mediaTime)) + be32(0x10000);
}

// An edts atom holding an elst of version with count entries.
inline Bytes editsAtom(int version, std::uint32_t count, const Bytes &entries) {
    return atom("edts", atom("elst", Bytes{static_cast<char>(version), 0, 0, 0} + be32(count) + entries));
}

// movie with each track's edts replaced by edts (put after its track header).
// std::invalid_argument when the movie record does not come last.
inline Bytes withEditLists(const Bytes &movie, const Bytes &edts) {
    auto children = [](const Bytes &region, auto &&each) {
        for (std::size_t pos = 0; pos + 8 <= region.size();) {
            const std::size_t size = static_cast<std::size_t>(readBe(region, pos, 4));
            if (size < 8 || pos + size > region.size())
                throw std::invalid_argument("an atom that is not whole");
            each(region.substr(pos + 4, 4), region.substr(pos, size));
            pos += size;
        }
    };
    std::size_t moov = 0;
    children(movie, [&, pos = std::size_t{0}](const Bytes &type, const Bytes &whole) mutable {
        if (type == "moov")
            moov = pos;
        pos += whole.size();
    });
    if (moov == 0 || moov + readBe(movie, moov, 4) != movie.size())
        throw std::invalid_argument("the movie record does not come last");
    Bytes record;
    children(movie.substr(moov + 8), [&](const Bytes &type, const Bytes &whole) {
        if (type != "trak") {
            record += whole;
            return;
        }
        Bytes track;
        children(whole.substr(8), [&](const Bytes &childType, const Bytes &child) {
            if (childType != "edts")
                track += child;
            if (childType == "tkhd")
                track += edts;
        });
        record += atom("trak", track);
    });
    return movie.substr(0, moov) + atom("moov", record);
}

} // namespace vmtest
