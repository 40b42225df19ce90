/*
 * Turns the record (moov) of a fragmented movie into a plain one whose sample tables cover both
 * the record's own samples and those of its fragments. MakePlainRecord builds one TrackTables for
 * each trak from its stbl, feeds it the fragment runs, then copies the record atom by atom,
 * leaving out mvex and putting in the new tables and media lengths. A TrackTables must read the
 * record's tables before it is given runs, since each run is appended to them. Problems found on
 * the way are thrown by refuse and become MakePlainRecord's error code and message.
 */
#include "platform/quicktime/PlainRecord.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "platform/atoms/BigEndian.h"
#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/FragmentRuns.h"
#include "platform/quicktime/ThreadStop.h"

namespace qt {

using atoms::be32;
using atoms::be64;
using atoms::findChild;
using atoms::forEachChild;

namespace {

// One table entry's count times its duration can come near 2^64, and entries add up, so decoding
// times are summed in 128 bits.
__extension__ typedef __int128 Wide;

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Carries a refusal out through the nested callbacks to the catch in MakePlainRecord.
struct PlainRecordFailure {
    OSErr err;
    std::string why;
};

[[noreturn]] void refuse(OSErr err, const std::string &why) {
    throw PlainRecordFailure{err, "A>Flatten: " + why};
}

// The size field counts its own 8 header bytes: a payload of 100 bytes is written with size 108.
void putAtom(std::string &out, FourCharCode type, std::string_view payload) {
    mp4::AppendU32(out, static_cast<std::uint32_t>(8 + payload.size()));
    mp4::AppendU32(out, type);
    out += payload;
}

// The entries of a full atom's table (count at 4, entries of width bytes from
// 8), held to those it has room for.
std::size_t entriesOf(std::string_view table, std::size_t width) {
    // A shorter table would make the unsigned subtraction below wrap. For the rest, a table of 28
    // bytes that claims 10 entries of 8 bytes gives (28 - 8) / 8 = 2.
    if (table.size() < 8)
        return 0;
    return std::min<std::size_t>(be32(table, 4), (table.size() - 8) / width);
}

// One track's sample tables, built in decoding order: the record's own
// samples first, then each run of its fragments.
class TrackTables {
public:
    // limit is the number of bytes the tables may take, as Bytes counts them.
    TrackTables(std::uint32_t trackID, std::uint64_t limit) : trackID_(trackID), limit_(limit) {}

    std::uint32_t TrackID() const { return trackID_; }
    TimeValue Shift() const { return shift_; }
    // decodeEnd_ includes the start time held in shift_. A first run at 1000 with three samples of
    // 100 ends at 1300 and lasts 300.
    Wide Duration() const { return decodeEnd_ - shift_; }
    // The bytes the tables take.
    std::uint64_t Bytes() const {
        // Sizes as stored in the atoms, without their headers. A chunk offset counts as 8 bytes
        // even when Tables will write it in 4.
        return 8 * (stts_.size() + ctts_.size() + chunks_.size()) + 4 * (sync_.size() + sizes_.size()) +
               12 * stsc_.size();
    }

    void ReadRecordTables(std::string_view stbl) {
        if (const auto stz2 = findChild(stbl, FourCC("stz2")); stz2 && entriesOf(*stz2, 1) > 0)
            refuse(invalidMovie,
                   "a fragmented movie whose record gives its samples' sizes in the compact table");
        if (const auto stts = findChild(stbl, FourCC("stts")))
            for (std::size_t i = 0, n = entriesOf(*stts, 8); i < n; ++i) {
                const std::uint32_t count = be32(*stts, 8 + i * 8), delta = be32(*stts, 12 + i * 8);
                // Entries of no samples are left out, so the last entry of stts_ stands for at
                // least one real sample. lengthenLast relies on that when it takes one off the
                // count.
                if (count == 0)
                    continue;
                stts_.emplace_back(count, delta);
                samples_ += count;
                decodeEnd_ += Wide(count) * delta;
            }
        std::uint64_t sized = 0;
        if (const auto stsz = findChild(stbl, FourCC("stsz")); stsz && stsz->size() >= 12) {
            constantSize_ = be32(*stsz, 4);
            sized = be32(*stsz, 8);
            constant_ = constantSize_ != 0;
            if (!constant_) {
                // A table cut short lists only the sizes it has room for; the comparison with
                // samples_ below then refuses the track.
                sized = std::min<std::uint64_t>(sized, (stsz->size() - 12) / 4);
                for (std::size_t i = 0; i < sized; ++i)
                    sizes_.push_back(be32(*stsz, 12 + i * 4));
            }
        }
        // stts and stsz must agree, because every later table is extended from samples_. A missing
        // stsz counts as 0 samples and passes only when stts has none either.
        if (sized != samples_)
            refuse(invalidMovie, "a track whose record's sample tables do not agree on its samples");
        if (const auto ctts = findChild(stbl, FourCC("ctts"))) {
            offsets_ = true;
            std::uint64_t covered = 0;
            for (std::size_t i = 0, n = entriesOf(*ctts, 8); i < n && covered < samples_; ++i) {
                // Entries past the last sample are cut and missing ones filled with zero, so ctts_
                // covers exactly samples_. For 10 samples, entries of 4 and 8 become 4 and 6.
                const auto count = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(be32(*ctts, 8 + i * 8), samples_ - covered));
                ctts_.emplace_back(count, static_cast<std::int32_t>(be32(*ctts, 12 + i * 8)));
                covered += count;
            }
            zeroOffsets(samples_ - covered);
        }
        if (const auto stss = findChild(stbl, FourCC("stss"))) {
            // The atom's presence alone decides: an empty stss means that no sample is a sync
            // sample, while a missing one means that all are.
            allSync_ = false;
            for (std::size_t i = 0, n = entriesOf(*stss, 4); i < n; ++i)
                sync_.push_back(be32(*stss, 8 + i * 4));
        }
        if (const auto stsc = findChild(stbl, FourCC("stsc")))
            for (std::size_t i = 0, n = entriesOf(*stsc, 12); i < n; ++i)
                stsc_.push_back(
                    {be32(*stsc, 8 + i * 12), be32(*stsc, 12 + i * 12), be32(*stsc, 16 + i * 12)});
        const auto stco = findChild(stbl, FourCC("stco"));
        const auto co64 = findChild(stbl, FourCC("co64"));
        // stco is used when both atoms are present.
        if (stco)
            for (std::size_t i = 0, n = entriesOf(*stco, 4); i < n; ++i)
                chunks_.push_back(be32(*stco, 8 + i * 4));
        else if (co64)
            for (std::size_t i = 0, n = entriesOf(*co64, 8); i < n; ++i)
                chunks_.push_back(be64(*co64, 8 + i * 8));
        // AddRun numbers its chunks after these, so samples without a chunk could not be placed.
        if (samples_ > 0 && (stsc_.empty() || chunks_.empty()))
            refuse(invalidMovie, "a track whose record lists samples in no chunk");
    }

    // Appends one run as one new chunk, keeping all tables in step. A run without samples adds
    // nothing, not even a chunk.
    void AddRun(const TrackRun &run) {
        if (run.samples.empty())
            return;
        // A run without a decoding time follows straight on the samples before it, and so does one
        // whose time is not later than decodeEnd_.
        if (run.decodeTime) {
            const Wide at = *run.decodeTime;
            if (samples_ == 0) {
                // The first sample's decoding time: the table starts it at 0.
                shift_ = static_cast<TimeValue>(std::min<Wide>(at, INT64_MAX));
                // Durations are added from here on, so later runs' decoding times can be compared
                // with decodeEnd_ directly.
                decodeEnd_ = shift_;
            } else if (at > decodeEnd_) {
                lengthenLast(at - decodeEnd_); // a fragment that starts after a pause
            }
        }
        // The sample count is a 32-bit field. This check also keeps the sample numbers cast for
        // sync_ below in range.
        if (samples_ + run.samples.size() > kMaxCount)
            refuse(invalidMovie, "a track of more samples than a sample table holds");
        const auto count = static_cast<std::uint32_t>(run.samples.size());
        // An stsc entry holds for all chunks up to the next entry's first one, so a new entry is
        // needed only when the sample count or the description changes. Chunks count from 1: after
        // 5 chunks this run is chunk 6.
        if (stsc_.empty() || stsc_.back().samples != count ||
            stsc_.back().description != run.sampleDescription)
            stsc_.push_back({static_cast<std::uint32_t>(chunks_.size() + 1), count, run.sampleDescription});
        chunks_.push_back(run.dataOffset);
        for (const FragmentSample &s : run.samples) {
            // Equal durations in a row share one entry; a full count starts another instead of
            // wrapping to 0.
            if (!stts_.empty() && stts_.back().second == s.duration && stts_.back().first < kMaxCount)
                ++stts_.back().first;
            else
                stts_.emplace_back(1, s.duration);
            // The first offset that is not zero starts the table, and the samples before it get
            // zeros. If the sixth sample is the first with an offset, ctts_ becomes (5, 0) and
            // then that sample's own entry.
            if (s.compositionOffset != 0 && !offsets_) {
                offsets_ = true;
                zeroOffsets(samples_);
            }
            if (offsets_) {
                if (!ctts_.empty() && ctts_.back().second == s.compositionOffset &&
                    ctts_.back().first < kMaxCount)
                    ++ctts_.back().first;
                else
                    ctts_.emplace_back(1, s.compositionOffset);
            }
            const bool sync = !(s.flags & kSampleIsNonSync);
            // If samples 1 to 4 were sync samples and the fifth is not, sync_ becomes 1, 2, 3, 4
            // and the fifth is left out.
            if (!sync && allSync_) {
                // Every sample before was a sync sample: now they are listed.
                room(samples_ * 4);
                allSync_ = false;
                for (std::uint64_t k = 1; k <= samples_; ++k)
                    sync_.push_back(static_cast<std::uint32_t>(k));
            }
            // Sample numbers start at 1, and samples_ does not yet count this sample.
            if (!allSync_ && sync)
                sync_.push_back(static_cast<std::uint32_t>(samples_ + 1));
            // While nothing has been sized, the first sample sets the common size, in place of any
            // the record gave for its empty table.
            if (constant_ && samples_ == 0 && sizes_.empty())
                constantSize_ = s.size;
            // The first different size turns the single value into a full list: three samples of
            // 100 and then one of 120 give 100, 100, 100, 120.
            if (constant_ && s.size != constantSize_) {
                room(samples_ * 4);
                constant_ = false;
                sizes_.assign(samples_, constantSize_);
            }
            if (!constant_)
                sizes_.push_back(s.size);
            // This has to come last: the steps above read samples_ as the number of samples before
            // this one.
            ++samples_;
            decodeEnd_ += s.duration;
        }
    }

    // The sample table atoms, in the order a writer gives them.
    std::string Tables(bool wideOffsets) const {
        // One buffer serves for all the payloads: header clears it, and putAtom has copied the
        // previous one by then.
        std::string out, t;
        header(t, 0, stts_.size());
        for (const auto &[count, delta] : stts_) {
            mp4::AppendU32(t, count);
            mp4::AppendU32(t, delta);
        }
        putAtom(out, FourCC("stts"), t);
        if (offsets_) {
            // In a ctts atom of version 0 the offsets are unsigned, so a single negative one calls
            // for version 1.
            const bool negative =
                std::any_of(ctts_.begin(), ctts_.end(), [](const auto &run) { return run.second < 0; });
            header(t, negative ? 1 : 0, ctts_.size());
            for (const auto &[count, offset] : ctts_) {
                mp4::AppendU32(t, count);
                mp4::AppendU32(t, static_cast<std::uint32_t>(offset));
            }
            putAtom(out, FourCC("ctts"), t);
        }
        // Without an stss atom a reader takes every sample as a sync sample, which is what
        // allSync_ says.
        if (!allSync_) {
            header(t, 0, sync_.size());
            for (const std::uint32_t s : sync_)
                mp4::AppendU32(t, s);
            putAtom(out, FourCC("stss"), t);
        }
        // The field after the flags is the common sample size in stsz, not a count, so the size
        // goes in header's count place and the real count follows. A size of 0 says that a list of
        // sizes comes next.
        header(t, 0, constant_ ? constantSize_ : 0);
        mp4::AppendU32(t, static_cast<std::uint32_t>(samples_));
        for (const std::uint32_t s : sizes_)
            mp4::AppendU32(t, s);
        putAtom(out, FourCC("stsz"), t);
        header(t, 0, stsc_.size());
        for (const ChunkRun &c : stsc_) {
            mp4::AppendU32(t, c.first);
            mp4::AppendU32(t, c.samples);
            mp4::AppendU32(t, c.description);
        }
        putAtom(out, FourCC("stsc"), t);
        header(t, 0, chunks_.size());
        for (const std::uint64_t c : chunks_) {
            if (wideOffsets)
                mp4::AppendU64(t, c);
            else
                mp4::AppendU32(t, static_cast<std::uint32_t>(c)); // moved into place by the flattening
        }
        // The atom's type and the width of its entries both follow wideOffsets and must change
        // together.
        putAtom(out, FourCC(wideOffsets ? "co64" : "stco"), t);
        return out;
    }

private:
    // first is the number, from 1, of the first chunk that has this many samples and this
    // description.
    struct ChunkRun {
        std::uint32_t first, samples, description;
    };

    // t cleared and begun with a full atom's version and flags and a count.
    static void header(std::string &t, int version, std::uint64_t count) {
        t.clear();
        // The version is the top byte and the flags stay 0, so version 1 is written as 0x01000000.
        mp4::AppendU32(t, static_cast<std::uint32_t>(version) << 24);
        mp4::AppendU32(t, static_cast<std::uint32_t>(count));
    }

    // Asked before a table is filled in for all earlier samples at once. The caller's own check
    // comes only after a whole run, when that memory would already be taken.
    void room(std::uint64_t more) const {
        if (Bytes() + more > limit_)
            refuse(movieRecordTooLarge,
                   "the movie's sample tables are larger than a movie record the toolbox "
                   "writes (64 MiB)");
    }

    void zeroOffsets(std::uint64_t count) {
        // A count beyond 32 bits is spread over several entries: 4294967297 zeros become entries
        // of 4294967295 and 2.
        for (; count > 0; count -= std::min<std::uint64_t>(count, kMaxCount))
            ctts_.emplace_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxCount)), 0);
    }

    // The last sample lasts gap units longer.
    void lengthenLast(Wide gap) {
        // Needs an entry in stts_; AddRun calls this only once there are samples.
        auto &[count, delta] = stts_.back();
        // Compared in 128 bits, so that a large gap cannot wrap past the test.
        if (gap > Wide(kMaxCount) - delta)
            refuse(invalidMovie, "a pause between movie fragments longer than a sample table holds");
        const auto longer = static_cast<std::uint32_t>(delta + gap);
        if (count == 1)
            delta = longer;
        else {
            // Only the last sample of the entry gets longer: (10, 100) with a gap of 50 becomes
            // (9, 100) and (1, 150). The count is lowered first because emplace_back may move the
            // vector's storage and leave the reference dangling.
            --count;
            stts_.emplace_back(1, longer);
        }
        decodeEnd_ += gap;
    }

    std::uint32_t trackID_;
    std::uint64_t limit_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts_; // count, duration
    std::vector<std::pair<std::uint32_t, std::int32_t>> ctts_;  // count, offset
    // Once set, ctts_ has to cover every sample, those with a zero offset too.
    bool offsets_ = false;
    // Numbers of the sync samples, from 1; of no meaning while allSync_ is true.
    std::vector<std::uint32_t> sync_;
    bool allSync_ = true;
    bool constant_ = true; // every sample has constantSize_ (sizes_ is empty)
    std::uint32_t constantSize_ = 0;
    std::vector<std::uint32_t> sizes_;
    std::vector<ChunkRun> stsc_;
    // The file offset of each chunk's data, held in 64 bits whichever atom it is written to.
    std::vector<std::uint64_t> chunks_;
    std::uint64_t samples_ = 0;
    // Where the last sample ends, on the clock of the fragments' decoding times, so it includes
    // shift_.
    Wide decodeEnd_ = 0;
    // The first sample's decoding time when a fragment supplies that sample, and 0 when the record
    // has samples of its own.
    TimeValue shift_ = 0;
};

// A media header's payload with its duration set, made of version 1 when
// the duration does not fit version 0.
std::string withMediaDuration(std::string_view mdhd, Wide duration) {
    // 24 bytes is a whole version 0 payload, the shorter of the two forms.
    if (mdhd.size() < 24 || duration < 0 || duration > INT64_MAX)
        refuse(invalidMovie, "a track's media header cannot take its samples' length");
    std::string out(mdhd);
    if (mdhd[0] == 1) {
        if (mdhd.size() < 36)
            refuse(invalidMovie, "a track's media header is cut short");
        mp4::StoreU64(out, 24, static_cast<std::uint64_t>(duration));
    } else if (duration <= kMaxCount) {
        mp4::StoreU32(out, 16, static_cast<std::uint32_t>(duration));
    } else {
        // Version 1 widens both dates and the duration to 64 bits, so the payload grows from 24 to
        // 36 bytes. At a scale of 48000 this is reached after about 24.8 hours, when the duration
        // passes 4294967295. The flags, the scale and whatever follows the duration are kept.
        out.clear();
        mp4::AppendU32(out, (1u << 24) | (be32(mdhd, 0) & 0xFFFFFF));
        mp4::AppendU64(out, be32(mdhd, 4));
        mp4::AppendU64(out, be32(mdhd, 8));
        mp4::AppendU32(out, be32(mdhd, 12));
        mp4::AppendU64(out, static_cast<std::uint64_t>(duration));
        out += mdhd.substr(20);
    }
    return out;
}

// The scale of a media (mdhd) or movie (mvhd) header's payload; 1 when it
// has none.
TimeScale scaleOf(std::string_view header) {
    // The scale comes after two dates, which take 4 bytes each in version 0 and 8 each in version
    // 1.
    const std::size_t at = !header.empty() && header[0] == 1 ? 20 : 12;
    const std::uint32_t scale = header.size() >= at + 4 ? be32(header, at) : 0;
    return scale > 0 && scale <= static_cast<std::uint32_t>(INT32_MAX) ? static_cast<TimeScale>(scale) : 1;
}

// edits with every media time shift units earlier; what played before the
// new start of the media plays nothing.
EditList shifted(const EditList &edits, TimeValue shift, EditScales scales) {
    if (shift == 0)
        return edits;
    EditList out;
    for (Edit e : edits) {
        // The edit starts before the media now does. With both scales 600 and a shift of 600, an
        // edit of length 1800 from media time 0 becomes an empty one of 600 and one of 1200 from
        // time 0, so later edits keep their place in the movie.
        if (!e.IsEmpty() && e.mediaTime < shift) {
            const TimeValue before = std::min(e.duration, TimeScaled(shift - e.mediaTime, scales.movie,
                                                                     std::max<TimeScale>(scales.media, 1)));
            if (before > 0)
                out.push_back(Edit{before, -1, 0x10000});
            // The edit's length is in the movie's scale and its media time in the media's, which
            // is why before was converted.
            e.duration -= before;
            e.mediaTime = shift;
        }
        if (!e.IsEmpty())
            e.mediaTime -= shift;
        if (e.duration > 0)
            out.push_back(e);
    }
    return out;
}

} // namespace

// Works in two walks over moov: the first reads the tracks' tables, the second writes the new
// record once all fragments have been added. out is set only on success; on failure why holds the
// warning line.
OSErr MakePlainRecord(const ReadOnlyFile &file, std::string_view moov, const MediaDataCheck &inMediaData,
                      bool wideOffsets, RecordEdits &edits, PlainRecord &out, std::string &why) {
    try {
        const auto mvex = findChild(moov, FourCC("mvex"));
        const auto mvhd = findChild(moov, FourCC("mvhd"));
        if (!mvex || !mvhd)
            refuse(invalidMovie, "a fragmented movie whose record cannot be read");
        // The bytes left for tables beside the old record. The min keeps the subtraction from
        // wrapping when moov alone is over the maximum, which leaves 0.
        const std::uint64_t limit =
            atoms::kMaxMovieRecordBytes - std::min<std::uint64_t>(moov.size(), atoms::kMaxMovieRecordBytes);

        // Each track's record tables, by trak in record order.
        struct TrackPlace {
            std::string_view trak, mdia, minf, stbl, mdhd;
        };
        // places[i] and tables[i] belong to the record's trak number i, and the second walk counts
        // on that order. The views point into moov and are valid only as long as its bytes are.
        std::vector<TrackPlace> places;
        std::vector<TrackTables> tables;
        forEachChild(moov, [&](FourCharCode type, std::string_view trak) {
            if (type != FourCC("trak"))
                return true;
            const auto tkhd = findChild(trak, FourCC("tkhd"));
            const auto mdia = findChild(trak, FourCC("mdia"));
            const auto mdhd = mdia ? findChild(*mdia, FourCC("mdhd")) : std::nullopt;
            const auto minf = mdia ? findChild(*mdia, FourCC("minf")) : std::nullopt;
            const auto stbl = minf ? findChild(*minf, FourCC("stbl")) : std::nullopt;
            if (!tkhd || tkhd->size() < ((*tkhd)[0] == 1 ? 24u : 16u) || !stbl || !mdhd)
                refuse(invalidMovie, "a track of the fragmented movie without its headers or sample table");
            // The track's ID also follows the two dates, so its place depends on the version.
            const std::uint32_t id = be32(*tkhd, (*tkhd)[0] == 1 ? 20 : 12);
            places.push_back({trak, *mdia, *minf, *stbl, *mdhd});
            tables.emplace_back(id, limit);
            tables.back().ReadRecordTables(*stbl);
            return true;
        });

        // The total over all tracks: each TrackTables compares only its own size with the limit,
        // but they share one record.
        const auto bytes = [&] {
            std::uint64_t total = 0;
            for (const TrackTables &t : tables)
                total += t.Bytes();
            return total;
        };
        std::string damaged;
        const FragmentWalk walk = ForEachTrackRun(
            file, ReadTrackExtends(*mvex),
            [&](const TrackRun &run) {
                // Polled once for each run, so a long walk over many fragments can be stopped
                // between two of them.
                if (ThreadStop().stop_requested())
                    refuse(userCanceledErr, "cancelled");
                const auto track = std::find_if(tables.begin(), tables.end(), [&](const TrackTables &t) {
                    return t.TrackID() == run.trackID;
                });
                if (track == tables.end())
                    return true; // a fragment of no track of the record plays nowhere
                // Checked before the run is added, so its offset gets into the chunk table only
                // when its data lies where media data is.
                if (!run.samples.empty() && !inMediaData(run.dataOffset, run.dataSize))
                    refuse(invalidMovie, "a movie fragment's samples lie outside the media data");
                track->AddRun(run);
                if (bytes() > limit)
                    refuse(movieRecordTooLarge,
                           "the movie's sample tables are larger than a movie record the "
                           "toolbox writes (64 MiB)");
                return true;
            },
            damaged);
        if (walk == FragmentWalk::Damaged)
            refuse(invalidMovie, "a movie fragment cannot be read: " + damaged);

        // The new record: the same atoms without the movie extends, each
        // track's sample tables and media length new.
        std::string record;
        // An estimate to spare reallocations; the size that counts is tested at the end.
        record.reserve(moov.size() + static_cast<std::size_t>(bytes()));
        std::size_t trakIndex = 0;
        forEachChild(moov, [&](FourCharCode type, std::string_view payload) {
            if (type == FourCC("mvex"))
                return true;
            if (type != FourCC("trak")) {
                putAtom(record, type, payload);
                return true;
            }
            const TrackPlace &place = places[trakIndex];
            const TrackTables &track = tables[trakIndex];
            std::string stbl;
            // The atoms that describe samples are taken out here and those from Tables appended.
            // Tables writes no stz2, sdtp, cslg, saiz or saio, so these vanish from the new
            // record; other atoms, such as the sample descriptions, are copied as they are.
            forEachChild(place.stbl, [&](FourCharCode t, std::string_view p) {
                static constexpr FourCharCode kRebuilt[] = {FourCC("stts"), FourCC("ctts"), FourCC("stss"),
                                                            FourCC("stsz"), FourCC("stz2"), FourCC("stsc"),
                                                            FourCC("stco"), FourCC("co64"), FourCC("sdtp"),
                                                            FourCC("cslg"), FourCC("saiz"), FourCC("saio")};
                if (std::find(std::begin(kRebuilt), std::end(kRebuilt), t) == std::end(kRebuilt))
                    putAtom(stbl, t, p);
                return true;
            });
            stbl += track.Tables(wideOffsets);
            // The track is rebuilt from the inside out, stbl, minf, mdia and then trak, because
            // each atom starts with its size and that is known only when its contents are
            // complete.
            std::string minf;
            forEachChild(place.minf, [&](FourCharCode t, std::string_view p) {
                putAtom(minf, t, t == FourCC("stbl") ? std::string_view(stbl) : p);
                return true;
            });
            std::string mdia;
            forEachChild(place.mdia, [&](FourCharCode t, std::string_view p) {
                if (t == FourCC("mdhd"))
                    putAtom(mdia, t, withMediaDuration(p, track.Duration()));
                else
                    putAtom(mdia, t, t == FourCC("minf") ? std::string_view(minf) : p);
                return true;
            });
            std::string trak;
            forEachChild(place.trak, [&](FourCharCode t, std::string_view p) {
                putAtom(trak, t, t == FourCC("mdia") ? std::string_view(mdia) : p);
                return true;
            });
            putAtom(record, FourCC("trak"), trak);
            // The new tables start at decoding time 0, so the track's edits must move earlier by
            // the same shift or they would show the wrong part of the media.
            for (TrackEditRecord &e : edits.tracks)
                if (e.trakIndex == trakIndex)
                    e.edits =
                        shifted(e.edits, track.Shift(), EditScales{scaleOf(*mvhd), scaleOf(place.mdhd)});
            ++trakIndex;
            return true;
        });
        // The limit held during the walk left out the headers of the new atoms, so the finished
        // record is measured once more.
        if (record.size() > atoms::kMaxMovieRecordBytes)
            refuse(movieRecordTooLarge,
                   "the movie's sample tables are larger than a movie record the toolbox writes (64 MiB)");
        out.moov = std::move(record);
        why.clear();
        return noErr;
    } catch (const PlainRecordFailure &f) {
        why = f.why;
        return f.err;
    }
}

} // namespace qt
