/*
 * Walks a file's top-level atoms and turns the track fragments of each moof into runs of samples
 * with their sizes, times and file positions. ForEachTrackRun finds the fragments and loads them
 * one at a time; trackFragment settles the defaults, then hands each run to the callback. The data
 * position is carried from run to run and from one track fragment to the next, so they must be
 * read in file order. Damage is thrown as DamagedFragment from any depth and becomes the Damaged
 * result at the top.
 */
#include "platform/quicktime/FragmentRuns.h"

#include <algorithm>

#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/ReadOnlyFile.h"

namespace qt {

using atoms::be32;
using atoms::be64;
using atoms::findChild;
using atoms::forEachChild;

namespace {

// Track fragment header (tfhd) flags.
constexpr std::uint32_t kBaseDataOffset = 0x1;
constexpr std::uint32_t kSampleDescription = 0x2;
constexpr std::uint32_t kDefaultDuration = 0x8;
constexpr std::uint32_t kDefaultSize = 0x10;
constexpr std::uint32_t kDefaultFlags = 0x20;
constexpr std::uint32_t kBaseIsMoof = 0x20000;
// Track run (trun) flags.
constexpr std::uint32_t kDataOffset = 0x1;
constexpr std::uint32_t kFirstSampleFlags = 0x4;
constexpr std::uint32_t kSampleDuration = 0x100;
constexpr std::uint32_t kSampleSize = 0x200;
constexpr std::uint32_t kSampleFlags = 0x400;
constexpr std::uint32_t kSampleOffset = 0x800;

// The most samples a run that lists none of their fields (all from the
// defaults) is taken to hold.
constexpr std::uint32_t kMaxDefaultRun = 1u << 20;

// The file's top-level atoms read through a window, so a file of many small
// fragments costs few reads.
class Window {
public:
    explicit Window(const ReadOnlyFile &file) : file_(file) {}
    std::string operator()(std::int64_t offset, std::size_t count) {
        // The window is refilled from the asked offset unless the request lies wholly inside it.
        // Near the end of the file, or after a failed read, the answer is shorter than count.
        if (offset < start_ ||
            offset + static_cast<std::int64_t>(count) > start_ + static_cast<std::int64_t>(size_)) {
            start_ = offset;
            const std::int64_t got = file_.ReadAt(offset, bytes_.data(), bytes_.size());
            size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        const std::size_t at = static_cast<std::size_t>(offset - start_);
        return std::string(bytes_.data() + at, std::min(count, size_ - std::min(at, size_)));
    }

private:
    const ReadOnlyFile &file_;
    std::string bytes_ = std::string(64 << 10, '\0');
    std::int64_t start_ = 0;
    std::size_t size_ = 0;
};

// Thrown out through the forEachChild callbacks, which can otherwise only ask for the walk to end.
struct DamagedFragment {
    std::string why;
};

// The runs of one track fragment (traf) of the fragment at moofStart; base is
// where its data starts when its header does not say, and becomes where the
// next track fragment's does.
bool trackFragment(std::string_view traf, std::uint64_t moofStart, std::uint64_t &base,
                   const std::map<std::uint32_t, TrackExtends> &extends,
                   const std::function<bool(const TrackRun &)> &onRun) {
    const auto tfhd = findChild(traf, FourCC("tfhd"));
    if (!tfhd || tfhd->size() < 8)
        throw DamagedFragment{"a track fragment without its header"};
    const std::uint32_t flags = be32(*tfhd, 0) & 0xFFFFFF;
    TrackRun run;
    run.trackID = be32(*tfhd, 4);
    const auto known = extends.find(run.trackID);
    // A track without a trex gets the defaults of TrackExtends: sample description 1 and zeros.
    const TrackExtends defaults = known != extends.end() ? known->second : TrackExtends{};
    std::size_t p = 8;
    // Reads the next optional header field if its flag is set, else gives the fallback. The fields
    // lie packed with no gaps for absent ones, so p moves only past those present, and the calls
    // below must keep the order of the atom.
    const auto field = [&](std::uint32_t flag, std::size_t width, std::uint64_t otherwise) -> std::uint64_t {
        if (!(flags & flag))
            return otherwise;
        if (tfhd->size() < p + width)
            throw DamagedFragment{"a track fragment header cut short"};
        const std::uint64_t v = width == 8 ? be64(*tfhd, p) : be32(*tfhd, p);
        p += width;
        return v;
    };
    // An explicit offset wins, then the start of the moof if the flag says so, then the place
    // where the previous track fragment's data ended.
    base = field(kBaseDataOffset, 8, flags & kBaseIsMoof ? moofStart : base);
    run.sampleDescription =
        static_cast<std::uint32_t>(field(kSampleDescription, 4, defaults.sampleDescription));
    const auto duration = static_cast<std::uint32_t>(field(kDefaultDuration, 4, defaults.duration));
    const auto size = static_cast<std::uint32_t>(field(kDefaultSize, 4, defaults.size));
    const auto sampleFlags = static_cast<std::uint32_t>(field(kDefaultFlags, 4, defaults.flags));
    // The first byte is the version: version 1 holds a 64-bit time and needs 12 bytes, others a
    // 32-bit one. A version 1 atom that is too short leaves the time unset.
    if (const auto tfdt = findChild(traf, FourCC("tfdt")); tfdt && tfdt->size() >= 8) {
        if ((*tfdt)[0] == 1 && tfdt->size() >= 12)
            run.decodeTime = be64(*tfdt, 4);
        else if ((*tfdt)[0] != 1)
            run.decodeTime = be32(*tfdt, 4);
    }

    std::uint64_t data = base; // where the next run's data starts when it does not say
    bool more = true;
    forEachChild(traf, [&](FourCharCode type, std::string_view trun) {
        if (type != FourCC("trun"))
            return true;
        if (trun.size() < 8)
            throw DamagedFragment{"a run of samples cut short"};
        const std::uint32_t tf = be32(trun, 0) & 0xFFFFFF;
        const std::uint32_t count = be32(trun, 4);
        std::size_t q = 8;
        // The samples start after the optional data offset and first-sample flags: at 8, 12 or 16.
        const std::size_t head = q + (tf & kDataOffset ? 4 : 0) + (tf & kFirstSampleFlags ? 4 : 0);
        if (trun.size() < head)
            throw DamagedFragment{"a run of samples cut short"};
        if (tf & kDataOffset) {
            const auto offset = static_cast<std::int32_t>(be32(trun, q));
            // The offset is widened before it is negated, because the lowest 32-bit value has no
            // positive counterpart.
            if (offset < 0 && static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset)) > base)
                throw DamagedFragment{"a run of samples whose data lies before the file"};
            // The offset is sign-extended, so unsigned wraparound subtracts: base 1000 and offset
            // -200 give 800.
            data = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
            q += 4;
        }
        // q is just past the data offset, if there was one, which is where these flags lie.
        const std::uint32_t firstFlags = tf & kFirstSampleFlags ? be32(trun, q) : sampleFlags;
        q = head;
        const std::size_t each = (tf & kSampleDuration ? 4 : 0) + (tf & kSampleSize ? 4 : 0) +
                                 (tf & kSampleFlags ? 4 : 0) + (tf & kSampleOffset ? 4 : 0);
        // Dividing the room avoids an overflow in count times each. With 20 bytes left and 8 for
        // each sample the room is 2, so a count of 3 is refused. This check comes before the
        // allocation and is what lets next() below read without checks. Samples without fields
        // take no room, so the fixed cap bounds them.
        if (each > 0 ? count > (trun.size() - q) / each : count > kMaxDefaultRun)
            throw DamagedFragment{"a run of more samples than it holds"};
        // The run object is reused and its samples overwritten, so a callback that keeps them past
        // its call must copy them.
        run.samples.assign(count, FragmentSample{duration, size, sampleFlags, 0});
        run.dataOffset = data;
        run.dataSize = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            FragmentSample &s = run.samples[i];
            // Takes the next 32-bit field; the ifs below must stay in the order in which the atom
            // stores the fields.
            const auto next = [&] {
                const std::uint32_t v = be32(trun, q);
                q += 4;
                return v;
            };
            if (tf & kSampleDuration)
                s.duration = next();
            if (tf & kSampleSize)
                s.size = next();
            // Flags listed per sample win over the first-sample flags, which in turn win over the
            // default for sample 0.
            if (tf & kSampleFlags)
                s.flags = next();
            else if (i == 0)
                s.flags = firstFlags;
            if (tf & kSampleOffset)
                s.compositionOffset = static_cast<std::int32_t>(next());
            run.dataSize += s.size;
        }
        // A following run without its own offset starts where this one ends: data at 5000 with
        // sizes 100 and 50 puts it at 5150.
        data += run.dataSize;
        more = onRun(run);
        run.decodeTime.reset(); // the fragment's decoding time is its first run's
        return more;
    });
    // Handed back to the caller for the next track fragment that gives no base of its own.
    base = data;
    return more;
}

} // namespace

std::map<std::uint32_t, TrackExtends> ReadTrackExtends(std::string_view mvex) {
    std::map<std::uint32_t, TrackExtends> out;
    forEachChild(mvex, [&](FourCharCode type, std::string_view trex) {
        // Version and flags, track ID and four defaults of 4 bytes each make 24. A later trex for
        // the same track replaces the earlier one.
        if (type == FourCC("trex") && trex.size() >= 24)
            out[be32(trex, 4)] = TrackExtends{be32(trex, 8), be32(trex, 12), be32(trex, 16), be32(trex, 20)};
        // Bounds the map at 4096 tracks, however many atoms the record holds.
        return out.size() < 4096;
    });
    return out;
}

FragmentWalk ForEachTrackRun(const ReadOnlyFile &file, const std::map<std::uint32_t, TrackExtends> &extends,
                             const std::function<bool(const TrackRun &)> &onRun, std::string &why) {
    Window window(file);
    const std::int64_t end = file.Size();
    std::int64_t pos = 0;
    std::string moof; // one fragment at a time, its room kept for the next
    try {
        for (;;) {
            mp4::AtomHeader h;
            const mp4::HeaderStatus status = mp4::ReadAtomHeader(window, pos, end, h);
            if (status == mp4::HeaderStatus::RegionEnd)
                return FragmentWalk::Whole;
            if (status != mp4::HeaderStatus::Ok)
                throw DamagedFragment{"an atom that does not fit the file"};
            if (mp4::TypeCode(h) == FourCC("moof")) {
                // The length comes from the file, so it is checked before memory is set aside for
                // it.
                if (h.PayloadLength() > atoms::kMaxMovieRecordBytes)
                    throw DamagedFragment{"a movie fragment larger than a movie record the toolbox reads"};
                moof.resize(static_cast<std::size_t>(h.PayloadLength()));
                if (!file.ReadFully(pos + h.HeaderLength, moof.data(), moof.size()))
                    throw DamagedFragment{"a movie fragment that cannot be read"};
                const auto moofStart = static_cast<std::uint64_t>(pos);
                std::uint64_t base = moofStart; // the first track fragment's data counts from the fragment
                // Stays true for a moof without track fragments, so the walk goes on to the next
                // atom.
                bool more = true;
                forEachChild(std::string_view(moof), [&](FourCharCode type, std::string_view traf) {
                    if (type == FourCC("traf"))
                        more = trackFragment(traf, moofStart, base, extends, onRun);
                    return more;
                });
                if (!more)
                    return FragmentWalk::Stopped;
            }
            // An atom that runs to the end of the file has nothing after it.
            if (h.ToRegionEnd)
                return FragmentWalk::Whole;
            pos = h.End();
        }
    } catch (const DamagedFragment &f) {
        // Runs handed to the callback before the damage are not taken back; the caller has to
        // discard them if it needs all or nothing.
        why = f.why;
        return FragmentWalk::Damaged;
    }
}

} // namespace qt
