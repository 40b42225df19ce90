/*
 * Rebuilds a movie record's payload in one pass over its child atoms, copying most as they stand.
 * The movie header gets its new duration on the way, and a track with an edit record is taken
 * apart and rebuilt in the same manner one level down. Atoms are put together from the inside out,
 * because each one's size stands before its payload. Failures come back as false with a reason.
 */
#include "platform/quicktime/EditListAtoms.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/atoms/BigEndian.h"
#include "platform/quicktime/AtomBytes.h"

namespace qt {

namespace {

// Both views point into the region that was split, so its buffer must outlive them.
struct Child {
    FourCharCode type = 0;
    std::string_view whole; // header and payload
    std::string_view payload;
};

// The child atoms of region in order; what follows the last whole atom (a
// damaged tail) comes back in rest, to be copied as it is.
std::vector<Child> childrenOf(std::string_view region, std::string_view &rest) {
    std::vector<Child> out;
    std::size_t pos = 0;
    while (region.size() - pos >= 8) {
        // Sixteen bytes cover the long header with its 64-bit size. The loop relies on the
        // accepted size lying between the header's length and the bytes left; otherwise the
        // subtractions here would wrap.
        const auto h = atoms::parseHeader(region.substr(pos, 16), region.size() - pos);
        if (!h)
            break;
        const std::size_t size = static_cast<std::size_t>(h->size);
        out.push_back({h->type, region.substr(pos, size),
                       region.substr(pos + static_cast<std::size_t>(h->headerSize), size - h->headerSize)});
        pos += size;
    }
    rest = region.substr(pos);
    return out;
}

void appendAtom(std::string &out, FourCharCode type, std::string_view payload) {
    // The size counts its own 8-byte header: an elst payload with one narrow entry is 4 + 4 + 12 =
    // 20 bytes, so its atom says 28 and the edts around it 36.
    mp4::AppendU32(out, static_cast<std::uint32_t>(8 + payload.size()));
    mp4::AppendU32(out, type);
    out += payload;
}

// A full atom's payload with its duration field (at v0At in version 0, a
// 32-bit field; at v1At in version 1, a 64-bit one) set.
bool withDuration(std::string_view payload, std::size_t v0At, std::size_t v1At, TimeValue duration,
                  std::string &out) {
    out.assign(payload);
    if (out.empty() || duration < 0)
        return false;
    if (out[0] == 1) {
        if (out.size() < v1At + 8)
            return false;
        mp4::StoreU64(out, v1At, static_cast<std::uint64_t>(duration));
        return true;
    }
    // The header keeps its version, so a duration above 4294967295 is refused here instead of
    // being cut to 32 bits.
    if (out.size() < v0At + 4 || duration > std::numeric_limits<std::uint32_t>::max())
        return false;
    mp4::StoreU32(out, v0At, static_cast<std::uint32_t>(duration));
    return true;
}

std::string editsAtom(const EditList &edits) {
    // A track left with nothing to play gets one empty segment: with no
    // entries at all a reader would play the whole media.
    const EditList entries = edits.empty() ? EditList{Edit{}} : edits;
    // The version holds for the whole list, so one large entry widens them all. The limits differ
    // because the narrow media time is signed: 2147483648 is too much for it but still fits as a
    // duration.
    const bool wide = std::any_of(entries.begin(), entries.end(), [](const Edit &e) {
        return e.duration > std::numeric_limits<std::uint32_t>::max() ||
               e.mediaTime > std::numeric_limits<std::int32_t>::max();
    });
    std::string elst;
    mp4::AppendU32(elst, wide ? 0x01000000u : 0u);
    mp4::AppendU32(elst, static_cast<std::uint32_t>(entries.size()));
    for (const Edit &e : entries) {
        // A media time of -1 marks an empty segment; in the narrow form it is written as
        // 0xFFFFFFFF.
        const std::int64_t media = e.IsEmpty() ? -1 : e.mediaTime;
        if (wide) {
            mp4::AppendU64(elst, static_cast<std::uint64_t>(e.duration));
            mp4::AppendU64(elst, static_cast<std::uint64_t>(media));
        } else {
            mp4::AppendU32(elst, static_cast<std::uint32_t>(e.duration));
            mp4::AppendU32(elst, static_cast<std::uint32_t>(static_cast<std::int32_t>(media)));
        }
        mp4::AppendU32(elst, static_cast<std::uint32_t>(e.rate));
    }
    std::string edts;
    appendAtom(edts, FourCC("elst"), elst);
    return edts;
}

// The track is built in payload and reaches out only at the end, so a failure here adds nothing to
// out.
bool rewriteTrack(std::string_view trak, const TrackEditRecord &track, std::string &out, std::string &why) {
    std::string_view rest;
    const std::vector<Child> children = childrenOf(trak, rest);
    std::string payload;
    bool header = false;
    for (const Child &c : children) {
        if (c.type == FourCC("edts"))
            continue;
        if (c.type != FourCC("tkhd")) {
            payload += c.whole;
            continue;
        }
        std::string tkhd;
        // Before the duration, version 0 has 20 bytes: version and flags, two times, track ID and
        // a reserved field, 4 each. Version 1 widens the two times to 8, which gives 28.
        if (!withDuration(c.payload, 20, 28, track.duration, tkhd)) {
            why = "A>Flatten: an edited track's length does not fit its track header";
            return false;
        }
        appendAtom(payload, FourCC("tkhd"), tkhd);
        appendAtom(payload, FourCC("edts"), editsAtom(track.edits));
        header = true;
    }
    // The new edts is written only beside a tkhd, so without one the edits would be lost
    // unnoticed.
    if (!header) {
        why = "A>Flatten: an edited track has no track header";
        return false;
    }
    payload += rest;
    appendAtom(out, FourCC("trak"), payload);
    return true;
}

} // namespace

bool WriteEditsIntoRecord(std::string_view moov, const RecordEdits &edits, std::string &out,
                          std::string &why) {
    std::string_view rest;
    const std::vector<Child> children = childrenOf(moov, rest);
    // Cleared before the children are copied, so moov must not be a view into out. After a failure
    // out can hold part of a record.
    out.clear();
    out.reserve(moov.size() + 64 * edits.tracks.size());
    std::size_t trakIndex = 0;
    for (const Child &c : children) {
        if (c.type == FourCC("mvhd")) {
            std::string mvhd;
            if (!withDuration(c.payload, 16, 24, edits.movieDuration, mvhd)) {
                why = "A>Flatten: the edited movie's length does not fit its movie header";
                return false;
            }
            appendAtom(out, FourCC("mvhd"), mvhd);
            continue;
        }
        if (c.type == FourCC("trak")) {
            // Counts unchanged tracks too, since trakIndex refers to the position among all trak
            // atoms.
            const std::size_t index = trakIndex++;
            const auto track = std::find_if(edits.tracks.begin(), edits.tracks.end(),
                                            [&](const TrackEditRecord &t) { return t.trakIndex == index; });
            if (track != edits.tracks.end()) {
                if (!rewriteTrack(c.payload, *track, out, why))
                    return false;
                continue;
            }
        }
        out += c.whole;
    }
    out += rest;
    return true;
}

} // namespace qt
