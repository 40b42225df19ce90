#include "platform/musiclibrary/IsoTrackProperties.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atoms/AtomHeader.h"
#include "platform/atoms/BigEndian.h"
#include "platform/musiclibrary/SoundDescription.h"
#include "platform/quicktime/FourCharCode.h"
#include "platform/quicktime/ReadOnlyFile.h"

namespace musiclibrary {

namespace {

using qt::FourCC;
using qt::FourCharCode;
__extension__ typedef unsigned __int128 Wide;

// Sample tables are read in blocks of this size, a multiple of every entry's
// width (1, 2, 4, 8 and 12 bytes), so that no entry spans two blocks.
constexpr std::uint64_t kBlockBytes = 48 * 1024;
// The largest header atom (ftyp, mvhd, hdlr, mdhd) or sample description read whole.
constexpr std::uint64_t kMaxHeaderBytes = 64 * 1024;
// The most atoms walked in one container or at the top of the file.
constexpr std::size_t kMaxAtoms = 1 << 16;
// FFmpeg takes a time-to-sample delta above this as 1 (a negative delta
// written unsigned).
constexpr std::uint32_t kMaxTimeDelta = std::numeric_limits<std::uint32_t>::max() - 48000 * 10;
// A sample larger than this ends FFmpeg's index before it reckons the bit rate.
constexpr std::uint64_t kMaxIndexedSample = 0x3FFFFFFF;
// FFmpeg makes no index (and no bit rate) for this many samples or more: an
// index entry takes 24 bytes and their count is held in 32 bits.
constexpr std::uint64_t kMaxIndexedSamples = std::numeric_limits<std::uint32_t>::max() / 24;

// Types a file of the MP4 family can begin with.
bool isIsoFirstAtom(FourCharCode type) {
    static constexpr FourCharCode kFirst[] = {FourCC("ftyp"), FourCC("moov"), FourCC("mdat"), FourCC("free"),
                                              FourCC("skip"), FourCC("wide"), FourCC("pnot"), FourCC("uuid"),
                                              FourCC("pdin"), FourCC("junk")};
    return std::find(std::begin(kFirst), std::end(kFirst), type) != std::end(kFirst);
}

// An atom: its type and where its payload lies in the file.
struct Atom {
    FourCharCode type = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::uint64_t Size() const { return static_cast<std::uint64_t>(end - begin); }
};

// The atoms of a movie record, read from the file by position through the one
// bounded header reader.
class RecordFile {
public:
    explicit RecordFile(const qt::ReadOnlyFile &file) : file_(file) {}

    // The count bytes at `at`; none when the file gives fewer.
    std::optional<std::string> Bytes(std::int64_t at, std::uint64_t count) const {
        std::string bytes(count, '\0');
        if (!file_.ReadFully(at, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }

    // The payload of a header atom; none when it is larger than such an atom
    // ever is, or unreadable.
    std::optional<std::string> Payload(const Atom &atom) const {
        if (atom.Size() > kMaxHeaderBytes)
            return std::nullopt;
        return Bytes(atom.begin, atom.Size());
    }

    // The atoms from `from` to `to` in order, the first count of them (none
    // when there are kMaxAtoms or more). A size below a header's (0 aside, which runs to the region's
    // end) ends the walk, as fewer bytes left than a header do, in FFmpeg's
    // reading too; none when an atom runs past the region or a read comes
    // short.
    std::optional<std::vector<Atom>> Atoms(std::int64_t from, std::int64_t to,
                                           std::size_t count = kMaxAtoms) const {
        const auto read = [this](std::int64_t offset, std::size_t n) {
            return Bytes(offset, n).value_or(std::string());
        };
        std::vector<Atom> atoms;
        for (std::int64_t pos = from; atoms.size() < count;) {
            mp4::AtomHeader h;
            switch (mp4::ReadAtomHeader(read, pos, to, h)) {
            case mp4::HeaderStatus::Ok:
                atoms.push_back({mp4::TypeCode(h), pos + h.HeaderLength, h.End()});
                pos = h.End();
                continue;
            case mp4::HeaderStatus::RegionEnd:
            case mp4::HeaderStatus::TooShort:
            case mp4::HeaderStatus::BadSize:
                return atoms;
            default:
                return std::nullopt;
            }
        }
        return atoms.size() < kMaxAtoms ? std::optional(std::move(atoms)) : std::nullopt;
    }
    std::optional<std::vector<Atom>> Children(const Atom &parent) const {
        return Atoms(parent.begin, parent.end);
    }

    // Calls f(block) for the count bytes at `at`, in blocks of at most
    // kBlockBytes; false when the file gives fewer.
    template <class F> bool Blocks(std::int64_t at, std::uint64_t count, F &&f) const {
        std::string block;
        while (count > 0) {
            block.resize(static_cast<std::size_t>(std::min(count, kBlockBytes)));
            if (!file_.ReadFully(at, block.data(), block.size()))
                return false;
            f(std::string_view(block));
            at += static_cast<std::int64_t>(block.size());
            count -= block.size();
        }
        return true;
    }

private:
    const qt::ReadOnlyFile &file_;
};

// The only atom of that type among atoms: none when there is none, false
// when there are two (a record FFmpeg reads its own way).
bool onlyAtom(const std::vector<Atom> &atoms, FourCharCode type, std::optional<Atom> &found) {
    found.reset();
    for (const Atom &a : atoms)
        if (a.type == type) {
            if (found)
                return false;
            found = a;
        }
    return true;
}

// A header atom's version and time scale and duration fields (mvhd, mdhd):
// after the version, flags and two dates of 32 bits (64 in version 1).
struct HeaderTimes {
    std::uint8_t version = 0;
    std::uint32_t timeScale = 0;
    std::int64_t duration = 0; // a 64-bit duration past INT64_MAX reads negative, as FFmpeg reads it
};
std::optional<HeaderTimes> headerTimes(std::string_view payload) {
    const mp4::PayloadView view(payload);
    if (!view.Has(0, 1))
        return std::nullopt;
    HeaderTimes t;
    t.version = view.U8(0);
    const bool wide = t.version == 1;
    const std::size_t scaleAt = wide ? 20 : 12;
    if (!view.Has(scaleAt, wide ? 12 : 8))
        return std::nullopt;
    t.timeScale = view.U32(scaleAt);
    t.duration = wide ? static_cast<std::int64_t>(view.U64(scaleAt + 4)) : view.U32(scaleAt + 4);
    return t;
}

// A sample table's version, flags and entry count, and the first entry's
// place; none when the entries (of width bits each, after skip more bytes)
// do not fit the atom.
struct Table {
    std::uint32_t count = 0;
    std::int64_t entries = 0;
    std::uint64_t bytes = 0;
};
std::optional<Table> table(const RecordFile &file, const Atom &atom, std::uint64_t skip, unsigned widthBits) {
    const std::optional<std::string> head =
        atom.Size() >= 8 + skip ? file.Bytes(atom.begin + 4 + skip, 4) : std::nullopt;
    if (!head)
        return std::nullopt;
    Table t;
    t.count = mp4::ReadU32(*head, 0);
    t.entries = atom.begin + 8 + static_cast<std::int64_t>(skip);
    t.bytes = (std::uint64_t{t.count} * widthBits + 7) / 8;
    if (t.bytes > atom.Size() - 8 - skip)
        return std::nullopt;
    return t;
}

// What the time-to-sample table (stts) tells: its entry count, first delta
// and the duration of all samples, as FFmpeg reads them. A delta past
// kMaxTimeDelta is taken as 1 and, read as a 32-bit signed number, moves the
// samples' times back; the deltas after it shrink until their times are no
// later than the table's own.
struct TimeToSample {
    std::uint32_t count = 0;
    std::uint32_t firstDelta = 0;
    Wide total = 0;
};
std::optional<TimeToSample> timeToSample(const RecordFile &file, const std::optional<Atom> &stts) {
    TimeToSample t;
    if (!stts)
        return t;
    const std::optional<Table> entries = table(file, *stts, 0, 64);
    if (!entries)
        return std::nullopt;
    t.count = entries->count;
    // The times so far as taken and as the table has them, wrapping at 64
    // bits as FFmpeg's do.
    std::uint64_t taken = 0, written = 0;
    bool first = true;
    const bool read = file.Blocks(entries->entries, entries->bytes, [&](std::string_view block) {
        for (std::size_t at = 0; at + 8 <= block.size(); at += 8) {
            const std::uint32_t samples = mp4::ReadU32(block, at);
            std::uint32_t delta = mp4::ReadU32(block, at + 4);
            if (delta > kMaxTimeDelta) {
                const auto signedDelta = static_cast<std::int32_t>(delta);
                written +=
                    static_cast<std::uint64_t>(signedDelta < 0 ? std::int64_t{signedDelta} : 1) * samples;
                delta = 1;
            } else {
                written += std::uint64_t{delta} * samples;
            }
            taken += std::uint64_t{delta} * samples;
            if (static_cast<std::int64_t>(taken) > static_cast<std::int64_t>(written)) {
                const std::int64_t drift =
                    static_cast<std::int64_t>(taken - written) / std::max<std::int64_t>(samples, 1);
                const std::uint32_t correction =
                    delta > drift ? static_cast<std::uint32_t>(drift) : delta - 1;
                taken -= std::uint64_t{correction} * samples;
                delta -= correction;
            }
            if (first)
                t.firstDelta = delta;
            first = false;
            t.total += Wide{delta} * samples;
        }
    });
    if (!read || t.total > static_cast<Wide>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return t;
}

// How many samples the sample-to-chunk table (stsc) places in chunkCount
// chunks, as FFmpeg's index walks them: each entry's samples per chunk from
// its first chunk (the first entry's from chunk 1) up to the next entry's
// first. stscCount receives its entry count. None when an entry is one FFmpeg
// repairs (first chunks not rising from 1, no samples, no description) or
// names a chunk past the last.
std::optional<Wide> placedSamples(const RecordFile &file, const std::optional<Atom> &stsc,
                                  std::uint64_t chunkCount, std::uint32_t &stscCount) {
    stscCount = 0;
    if (!stsc)
        return Wide{0};
    const std::optional<Table> entries = table(file, *stsc, 0, 96);
    if (!entries)
        return std::nullopt;
    stscCount = entries->count;
    Wide placed = 0;
    // The previous entry's first chunk as written (0: none yet), the chunk
    // its samples start from, and its samples per chunk.
    std::uint64_t previous = 0, from = 0, perChunk = 0;
    bool repaired = false;
    const bool read = file.Blocks(entries->entries, entries->bytes, [&](std::string_view block) {
        for (std::size_t at = 0; at + 12 <= block.size() && !repaired; at += 12) {
            const std::uint64_t first = mp4::ReadU32(block, at), samples = mp4::ReadU32(block, at + 4),
                                id = mp4::ReadU32(block, at + 8);
            repaired = first <= previous || first > chunkCount || samples < 1 || id < 1;
            if (previous > 0)
                placed += Wide{first - from} * perChunk;
            from = previous > 0 ? first : 1;
            previous = first;
            perChunk = samples;
        }
    });
    if (!read || repaired)
        return std::nullopt;
    if (previous > 0)
        placed += Wide{chunkCount - from + 1} * perChunk;
    return placed;
}

// What the sample size table (stsz or stz2) tells: the sample count, its
// constant size (0: each has its own), the sum of the first `placed` sizes,
// and whether one of those is past what FFmpeg indexes.
struct SampleSizes {
    std::uint32_t count = 0;
    std::uint32_t constantSize = 0;
    Wide placedBytes = 0;
    bool tooLarge = false;
};
std::optional<SampleSizes> sampleSizes(const RecordFile &file, const std::optional<Atom> &stsz,
                                       const std::optional<Atom> &stz2, Wide placed) {
    SampleSizes s;
    if (!stsz && !stz2)
        return s;
    unsigned width = 32;
    if (stsz) {
        const std::optional<std::string> head =
            stsz->Size() >= 12 ? file.Bytes(stsz->begin + 4, 4) : std::nullopt;
        if (!head)
            return std::nullopt;
        s.constantSize = mp4::ReadU32(*head, 0);
    } else {
        const std::optional<std::string> head =
            stz2->Size() >= 12 ? file.Bytes(stz2->begin + 7, 1) : std::nullopt;
        if (!head)
            return std::nullopt;
        width = static_cast<unsigned char>((*head)[0]);
        if (width != 4 && width != 8 && width != 16 && width != 32)
            return std::nullopt;
    }
    const std::optional<Table> entries = table(file, stsz ? *stsz : *stz2, 4, s.constantSize ? 0 : width);
    if (!entries)
        return std::nullopt;
    s.count = entries->count;
    if (s.constantSize) {
        const Wide indexed = std::min<Wide>(placed, s.count);
        s.placedBytes = indexed * s.constantSize;
        s.tooLarge = indexed > 0 && s.constantSize > kMaxIndexedSample;
        return s;
    }
    // FFmpeg refuses a table this long, or one with a size past INT32_MAX.
    if (s.count >= (std::numeric_limits<std::int32_t>::max() - 4 - 8 * 64) / width)
        return std::nullopt;
    std::uint64_t index = 0;
    bool negative = false;
    const auto add = [&](std::uint64_t size) {
        if (index >= s.count)
            return;
        negative = negative || size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        if (index < placed) {
            s.placedBytes += size;
            s.tooLarge = s.tooLarge || size > kMaxIndexedSample;
        }
        ++index;
    };
    const bool read = file.Blocks(entries->entries, entries->bytes, [&](std::string_view block) {
        for (std::size_t at = 0; at < block.size();) {
            switch (width) {
            case 4:
                add(static_cast<unsigned char>(block[at]) >> 4);
                add(static_cast<unsigned char>(block[at]) & 0x0F);
                at += 1;
                break;
            case 8:
                add(static_cast<unsigned char>(block[at]));
                at += 1;
                break;
            case 16:
                add(mp4::ReadU16(block, at));
                at += 2;
                break;
            default:
                add(mp4::ReadU32(block, at));
                at += 4;
                break;
            }
        }
    });
    if (!read || negative)
        return std::nullopt;
    return s;
}

// The number of entries a chunk offset table (stco or co64) holds; none when
// they do not fit the atom.
std::optional<std::uint32_t> chunkCount(const RecordFile &file, const std::optional<Atom> &stco,
                                        const std::optional<Atom> &co64) {
    if (!stco && !co64)
        return 0u;
    const std::optional<Table> entries = stco ? table(file, *stco, 0, 32) : table(file, *co64, 0, 64);
    if (!entries)
        return std::nullopt;
    return entries->count;
}

// The first sound track's bit rate (bit/s) and sample rate; none when it is
// left to FFmpeg.
struct Sound {
    std::int64_t bitRate = 0;
    std::int64_t sampleRate = 0;
};
std::optional<Sound> readSound(const RecordFile &file, const std::vector<Atom> &mdiaAtoms, bool qtFields) {
    std::optional<Atom> mdhd, minf, stbl, stsd, stts, stsc, stsz, stz2, stco, co64;
    if (!onlyAtom(mdiaAtoms, FourCC("mdhd"), mdhd) || !onlyAtom(mdiaAtoms, FourCC("minf"), minf) || !mdhd ||
        !minf)
        return std::nullopt;
    const std::optional<std::string> mdhdBytes = file.Payload(*mdhd);
    const std::optional<HeaderTimes> media = mdhdBytes ? headerTimes(*mdhdBytes) : std::nullopt;
    // FFmpeg refuses an mdhd past version 1, and replaces a time scale that
    // is no positive int.
    if (!media || media->version > 1 || static_cast<std::int32_t>(media->timeScale) <= 0)
        return std::nullopt;
    const auto minfAtoms = file.Children(*minf);
    if (!minfAtoms || !onlyAtom(*minfAtoms, FourCC("stbl"), stbl) || !stbl)
        return std::nullopt;
    const auto stblAtoms = file.Children(*stbl);
    if (!stblAtoms)
        return std::nullopt;
    for (const auto &[type, atom] : {std::pair{FourCC("stsd"), &stsd}, std::pair{FourCC("stts"), &stts},
                                     std::pair{FourCC("stsc"), &stsc}, std::pair{FourCC("stsz"), &stsz},
                                     std::pair{FourCC("stz2"), &stz2}, std::pair{FourCC("stco"), &stco},
                                     std::pair{FourCC("co64"), &co64}})
        if (!onlyAtom(*stblAtoms, type, *atom))
            return std::nullopt;
    if (!stsd || (stsz && stz2) || (stco && co64))
        return std::nullopt;

    // The first sample description: FFmpeg refuses an stsd of no entry, or
    // of more than its size or 1,024 can hold.
    const std::optional<std::string> stsdHead =
        stsd->Size() >= 16 ? file.Bytes(stsd->begin, 16) : std::nullopt;
    if (!stsdHead)
        return std::nullopt;
    const std::uint32_t descriptions = mp4::ReadU32(*stsdHead, 4), entrySize = mp4::ReadU32(*stsdHead, 8);
    if (descriptions == 0 || descriptions > stsd->Size() / 8 || descriptions > 1024 || entrySize < 16 ||
        entrySize > stsd->Size() - 8)
        return std::nullopt;
    const Atom entry{mp4::ReadU32(*stsdHead, 12), stsd->begin + 16, stsd->begin + 8 + entrySize};
    const std::optional<std::string> entryBytes = file.Payload(entry);
    const bool stsdVersion0 = (*stsdHead)[0] == 0;
    const std::optional<SoundDescription> description =
        entryBytes ? ReadSoundDescription(entry.type, *entryBytes, qtFields || stsdVersion0) : std::nullopt;
    if (!description)
        return std::nullopt;

    const std::optional<TimeToSample> times = timeToSample(file, stts);
    const std::optional<std::uint32_t> chunks = chunkCount(file, stco, co64);
    if (!times || !chunks)
        return std::nullopt;
    // Uncompressed sound laid out one time unit a sample takes FFmpeg's other
    // index, whose bit rate its decoder gives.
    if (times->count == 1 && times->firstDelta == 1)
        return std::nullopt;
    std::uint32_t stscCount = 0;
    const std::optional<Wide> placed = placedSamples(file, stsc, *chunks, stscCount);
    const std::optional<SampleSizes> sizes = placed ? sampleSizes(file, stsz, stz2, *placed) : std::nullopt;
    if (!sizes)
        return std::nullopt;

    // FFmpeg's index of the track, made when its tables agree; the bit rate
    // is reckoned over it: all bytes indexed over the track's duration, the
    // header's cut to its samples'.
    const bool sane =
        !(*chunks && (times->count == 0 || stscCount == 0 || (!sizes->constantSize && !sizes->count))) &&
        !(sizes->count && !*chunks);
    std::int64_t duration = media->duration;
    if (times->total != 0)
        duration = std::min(duration, static_cast<std::int64_t>(times->total));
    const bool indexed = sane && sizes->count > 0 && sizes->count < kMaxIndexedSamples &&
                         *placed <= sizes->count && !sizes->tooLarge && duration > 0;
    Sound sound;
    sound.sampleRate = description->sampleRate;
    sound.bitRate = description->statedBitRate;
    if (indexed) {
        const Wide rate = sizes->placedBytes * 8 * media->timeScale / static_cast<std::uint64_t>(duration);
        sound.bitRate = rate <= static_cast<Wide>(std::numeric_limits<std::int64_t>::max())
                            ? static_cast<std::int64_t>(rate)
                            : 0;
    }
    return sound;
}

} // namespace

std::optional<TrackProperties> ReadIsoTrackProperties(const std::string &path) {
    const qt::ReadOnlyFile file(path);
    if (!file.IsOpen())
        return std::nullopt;
    const RecordFile record(file);

    // The top level up to the movie record; the first atom tells the family.
    std::optional<Atom> ftyp, moov;
    for (std::int64_t from = 0, walked = 0; !moov; ++walked) {
        const auto next =
            walked < static_cast<std::int64_t>(kMaxAtoms) ? record.Atoms(from, file.Size(), 1) : std::nullopt;
        if (!next || next->empty() || (from == 0 && !isIsoFirstAtom(next->front().type)))
            return std::nullopt;
        const Atom &atom = next->front();
        if (atom.type == FourCC("ftyp") && !ftyp)
            ftyp = atom;
        if (atom.type == FourCC("moov"))
            moov = atom;
        from = atom.end;
    }
    // FFmpeg takes a description's QuickTime fields as such unless the file's
    // major brand is an ISO one and no compatible brand is QuickTime's.
    bool qtFields = true;
    if (ftyp) {
        const std::optional<std::string> brands = record.Payload(*ftyp);
        if (!brands || brands->size() < 8)
            return std::nullopt;
        qtFields = brands->compare(0, 4, "qt  ") == 0 || brands->find("qt  ", 8) != std::string::npos;
    }

    const auto moovAtoms = record.Children(*moov);
    std::optional<Atom> mvhd, mvex, cmov;
    // A fragmented movie's samples and length are in its fragments; a
    // compressed record must be inflated first.
    if (!moovAtoms || !onlyAtom(*moovAtoms, FourCC("mvhd"), mvhd) || !mvhd ||
        !onlyAtom(*moovAtoms, FourCC("mvex"), mvex) || mvex || !onlyAtom(*moovAtoms, FourCC("cmov"), cmov) ||
        cmov)
        return std::nullopt;
    const std::optional<std::string> mvhdBytes = record.Payload(*mvhd);
    const std::optional<HeaderTimes> movie = mvhdBytes ? headerTimes(*mvhdBytes) : std::nullopt;
    if (!movie)
        return std::nullopt;

    TrackProperties p;
    // The length in microseconds as FFmpeg rescales it (a time scale it
    // cannot use is 1), then in milliseconds.
    const std::int64_t scale = std::max<std::int64_t>(static_cast<std::int32_t>(movie->timeScale), 1);
    if (movie->duration > 0) {
        const Wide micro = (Wide{static_cast<std::uint64_t>(movie->duration)} * 1000000 + scale / 2) / scale;
        if (micro <= static_cast<Wide>(std::numeric_limits<std::int64_t>::max()))
            p.lengthMs = static_cast<std::int64_t>((micro + 500) / 1000);
    }

    // The first track whose handler is sound.
    for (const Atom &trak : *moovAtoms) {
        if (trak.type != FourCC("trak"))
            continue;
        std::optional<Atom> mdia, hdlr;
        const auto trakAtoms = record.Children(trak);
        if (!trakAtoms || !onlyAtom(*trakAtoms, FourCC("mdia"), mdia))
            return std::nullopt;
        if (!mdia)
            continue;
        const auto mdiaAtoms = record.Children(*mdia);
        if (!mdiaAtoms || !onlyAtom(*mdiaAtoms, FourCC("hdlr"), hdlr))
            return std::nullopt;
        const std::optional<std::string> handler = hdlr ? record.Payload(*hdlr) : std::nullopt;
        if (!handler || handler->size() < 12 || mp4::ReadU32(*handler, 8) != FourCC("soun"))
            continue;
        const std::optional<Sound> sound = readSound(record, *mdiaAtoms, qtFields);
        if (!sound)
            return std::nullopt;
        p.bitRateKbps = KilobitsPerSecond(sound->bitRate);
        p.sampleRate = sound->sampleRate;
        break;
    }
    return p;
}

} // namespace musiclibrary
