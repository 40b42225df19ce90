#pragma once
// Movies with edit lists and lengths of a test's own: an MP4 or QuickTime
// file made by ffmpeg (its movie record after its media data, so no chunk
// offset moves) with every track's edit list replaced by one built here, or
// the durations of its movie and track headers set.
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "tests/support/Mp4Bytes.h"

namespace vmtest {

inline constexpr std::uint32_t kNormalRate = 0x10000;

// An edit-list entry in the 32-bit form (version 0) and in the 64-bit one
// (version 1), at normal speed unless a rate (16.16) is given.
inline Bytes elstEntry(std::uint32_t duration, std::int32_t mediaTime, std::uint32_t rate = kNormalRate) {
    return be32(duration) + be32(static_cast<std::uint32_t>(mediaTime)) + be32(rate);
}
inline Bytes elstEntry64(std::uint64_t duration, std::int64_t mediaTime, std::uint32_t rate = kNormalRate) {
    return be64(duration) + be64(static_cast<std::uint64_t>(mediaTime)) + be32(rate);
}

// An edts atom holding an elst of version with count entries.
inline Bytes editsAtom(int version, std::uint32_t count, const Bytes &entries) {
    return atom("edts", atom("elst", Bytes{static_cast<char>(version), 0, 0, 0} + be32(count) + entries));
}

// What a rewrite makes of one atom (its type and whole bytes).
using AtomRewrite = std::function<Bytes(const Bytes &type, const Bytes &whole)>;

// The atoms of region in order, each made again by rewrite.
// std::invalid_argument when an atom is not whole.
inline Bytes rewrittenAtoms(const Bytes &region, const AtomRewrite &rewrite) {
    Bytes out;
    for (std::size_t pos = 0; pos + 8 <= region.size();) {
        const std::size_t size = static_cast<std::size_t>(readBe(region, pos, 4));
        if (size < 8 || pos + size > region.size())
            throw std::invalid_argument("an atom that is not whole");
        out += rewrite(region.substr(pos + 4, 4), region.substr(pos, size));
        pos += size;
    }
    return out;
}

// movie with each child of its movie record other than a trak replaced by
// what recordChild makes of it, and each child of a trak by what trackChild
// makes of it. std::invalid_argument when the movie record does not come
// last or an atom is not whole.
inline Bytes withRecordRewritten(const Bytes &movie, const AtomRewrite &recordChild,
                                 const AtomRewrite &trackChild) {
    std::size_t moov = 0;
    rewrittenAtoms(movie, [&, pos = std::size_t{0}](const Bytes &type, const Bytes &whole) mutable {
        if (type == "moov")
            moov = pos;
        pos += whole.size();
        return Bytes();
    });
    if (moov == 0 || moov + readBe(movie, moov, 4) != movie.size())
        throw std::invalid_argument("the movie record does not come last");
    const Bytes record = rewrittenAtoms(movie.substr(moov + 8), [&](const Bytes &type, const Bytes &whole) {
        return type == "trak" ? atom("trak", rewrittenAtoms(whole.substr(8), trackChild))
                              : recordChild(type, whole);
    });
    return movie.substr(0, moov) + atom("moov", record);
}

// A fragmented movie as ffmpeg writes it with "-movflags
// frag_keyframe+empty_moov+default_base_moof" (its record first and holding
// no samples, each fragment's data counted from the fragment) rewritten as
// withRecordRewritten does; the fragment index (mfra), whose offsets would
// move, goes. std::invalid_argument when a fragment's data offsets do not
// count from the fragment or an atom is not whole.
inline Bytes withFragmentedRecordRewritten(const Bytes &movie, const AtomRewrite &recordChild,
                                           const AtomRewrite &trackChild) {
    for (std::size_t tfhd = movie.find("tfhd"); tfhd != Bytes::npos; tfhd = movie.find("tfhd", tfhd + 4))
        if (readBe(movie, tfhd + 4, 4) & 1) // an absolute base data offset
            throw std::invalid_argument("a fragment whose data offsets do not count from it");
    return rewrittenAtoms(movie, [&](const Bytes &type, const Bytes &whole) {
        if (type == "mfra")
            return Bytes();
        if (type != "moov")
            return whole;
        return atom("moov", rewrittenAtoms(whole.substr(8), [&](const Bytes &t, const Bytes &w) {
                        return t == "trak" ? atom("trak", rewrittenAtoms(w.substr(8), trackChild))
                                           : recordChild(t, w);
                    }));
    });
}

// The rewrite of a track's children that puts edts in place of its edts
// (after its track header).
inline AtomRewrite editListPutIn(const Bytes &edts) {
    return [edts](const Bytes &type, const Bytes &child) {
        if (type == "edts")
            return Bytes();
        return type == "tkhd" ? child + edts : child;
    };
}

// movie with each track's edts replaced by edts (put after its track header).
inline Bytes withEditLists(const Bytes &movie, const Bytes &edts) {
    const AtomRewrite same = [](const Bytes &, const Bytes &whole) { return whole; };
    return withRecordRewritten(movie, same, editListPutIn(edts));
}

// The same for a fragmented movie (withFragmentedRecordRewritten), whose
// movie extends header (mehd, in mvex) is also replaced by mehd, or goes
// when mehd is empty.
inline Bytes withFragmentedEditLists(const Bytes &movie, const Bytes &edts, const Bytes &mehd) {
    const AtomRewrite extends = [&](const Bytes &type, const Bytes &whole) {
        if (type != "mvex")
            return whole;
        return atom("mvex", mehd + rewrittenAtoms(whole.substr(8), [](const Bytes &t, const Bytes &w) {
                                return t == "mehd" ? Bytes() : w;
                            }));
    };
    return withFragmentedRecordRewritten(movie, extends, editListPutIn(edts));
}

// movie with the duration of its movie header ("mvhd") or of every track
// header ("tkhd") set; both of version 0 (std::invalid_argument otherwise).
inline Bytes withHeaderDuration(const Bytes &movie, const Bytes &header, std::uint32_t duration) {
    const std::size_t at = header == "mvhd" ? 8 + 16 : 8 + 20; // the field in the whole atom
    const AtomRewrite set = [&](const Bytes &type, const Bytes &whole) {
        if (type != header)
            return whole;
        if (whole.size() < at + 4 || whole[8] != 0)
            throw std::invalid_argument("a header not of version 0");
        Bytes changed = whole;
        changed.replace(at, 4, be32(duration));
        return changed;
    };
    return withRecordRewritten(movie, set, set);
}

// movie with table (a whole atom) in every track's sample table
// (mdia/minf/stbl), in place of the atom of its type there.
inline Bytes withSampleTableAtom(const Bytes &movie, const Bytes &table) {
    const Bytes type = table.substr(4, 4);
    AtomRewrite into;
    into = [&](const Bytes &childType, const Bytes &whole) -> Bytes {
        if (childType == "stbl")
            return atom("stbl", rewrittenAtoms(whole.substr(8), [&](const Bytes &t, const Bytes &w) {
                                    return t == type ? Bytes() : w;
                                }) + table);
        if (childType == "mdia" || childType == "minf")
            return atom(childType, rewrittenAtoms(whole.substr(8), into));
        return whole;
    };
    return withRecordRewritten(
        movie, [](const Bytes &, const Bytes &whole) { return whole; }, into);
}

} // namespace vmtest
