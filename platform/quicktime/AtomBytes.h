#pragma once
// Bounded reading of MP4 / QuickTime atoms held in memory or in a file, over the
// one header reader of platform/atoms: every header and size form is checked
// against the bytes left in its region before it is used. Shared by the
// metadata reader, the movie reader and flattening.
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atoms/AtomHeader.h"
#include "platform/quicktime/FourCharCode.h"

namespace qt {

class ReadOnlyFile;

namespace atoms {

// A movie record whose payload is larger than this is not read, opened or
// flattened (the files the program meets hold records of a few megabytes at
// most).
inline constexpr std::uint64_t kMaxMovieRecordBytes = 64u << 20;

// Big-endian fields at an offset the caller has checked.
inline std::uint32_t be16(std::string_view b, std::size_t at) {
    return mp4::ReadU16(b, at);
}
inline std::uint32_t be32(std::string_view b, std::size_t at) {
    return mp4::ReadU32(b, at);
}
inline std::uint64_t be64(std::string_view b, std::size_t at) {
    return mp4::ReadU64(b, at);
}

struct Header {
    FourCharCode type = 0;
    std::uint64_t headerSize = 8;
    std::uint64_t size = 0; // the whole atom
};

// The atom header at pos of the region that ends at end, read with the one
// bounded reader (platform/atoms): read(offset, count) answers the bytes there.
// None for a size of 0, one below its header, one past the region, or a short read.
template <class Read> std::optional<Header> readHeader(Read &&read, std::uint64_t pos, std::uint64_t end) {
    mp4::AtomHeader h;
    if (pos > end || end > static_cast<std::uint64_t>(INT64_MAX) ||
        mp4::ReadAtomHeader(read, static_cast<std::int64_t>(pos), static_cast<std::int64_t>(end), h) !=
            mp4::HeaderStatus::Ok ||
        h.ToRegionEnd)
        return std::nullopt;
    return Header{mp4::TypeCode(h), h.HeaderLength, h.Size};
}

// The atom header at the start of bytes, in a region with left bytes from
// there. None for a size of 0, one below its header, or one past the region.
std::optional<Header> parseHeader(std::string_view bytes, std::uint64_t left);

// Calls f(type, payload) for each child atom of region until f answers false
// or an atom does not fit.
template <class F> void forEachChild(std::string_view region, F &&f) {
    std::size_t pos = 0;
    while (region.size() - pos >= 8) {
        const auto h = parseHeader(region.substr(pos, 16), region.size() - pos);
        if (!h)
            return;
        const auto payload = region.substr(pos + h->headerSize, h->size - h->headerSize);
        if (!f(h->type, payload))
            return;
        pos += h->size;
    }
}

// The first child of region of that type; none when there is none.
std::optional<std::string_view> findChild(std::string_view region, FourCharCode type);

// One top-level atom of a file.
struct FileAtom {
    FourCharCode type = 0;
    std::uint64_t offset = 0;
    std::uint64_t headerSize = 8;
    std::uint64_t size = 0;
    std::uint64_t end() const { return offset + size; }
};

// Whether a movie record is larger than the toolbox reads: its payload (the
// record without its header) past kMaxMovieRecordBytes. The one test of the
// cap, for opening and flattening alike.
inline bool IsMovieRecordTooLarge(const FileAtom &moov) {
    return moov.size - moov.headerSize > kMaxMovieRecordBytes;
}

// The top-level atoms of the file, at most maxAtoms. A size of 0 runs to the
// end of the file. complete is false when the walk stopped at an atom that
// does not fit the file (a truncated or damaged file).
std::vector<FileAtom> topLevelAtoms(const ReadOnlyFile &file, bool &complete, std::size_t maxAtoms = 1 << 16);

} // namespace atoms
} // namespace qt
