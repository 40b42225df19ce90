#include "platform/quicktime/Movie.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/framework/LargeBuffer.h"
#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/FragmentRuns.h"
#include "platform/quicktime/LibavBackend.h"
#include "platform/quicktime/MoviePicture.h"
#include "platform/quicktime/ReadOnlyFile.h"
#include "platform/quicktime/SampleTimes.h"

namespace qt {

using atoms::be16;
using atoms::be32;
using atoms::be64;
using atoms::findChild;
using atoms::forEachChild;

namespace {

struct Times {
    MacTime creation = 0, modification = 0;
    std::size_t next = 0; // the payload offset after the two times
};

// Creation and modification times of a full atom's payload, by its version.
std::optional<Times> headerTimes(std::string_view p) {
    if (p.size() < 4)
        return std::nullopt;
    Times t;
    if (p[0] == 1) {
        if (p.size() < 20)
            return std::nullopt;
        t.creation = be64(p, 4);
        t.modification = be64(p, 12);
        t.next = 20;
    } else {
        if (p.size() < 12)
            return std::nullopt;
        t.creation = be32(p, 4);
        t.modification = be32(p, 8);
        t.next = 12;
    }
    return t;
}

TimeValue clampedTime(std::uint64_t v) {
    return static_cast<TimeValue>(std::min<std::uint64_t>(v, INT64_MAX));
}

// A track's list as the toolbox plays it (Movie.h), from the list its file
// gives: mediaEnd is where its media end (-1: unknown), longest the longest
// media of the movie in movie time (0: unknown) and header the movie
// header's length (0: none).
void settleEdits(Track &track, TimeValue mediaEnd, TimeValue longest, TimeValue header, EditScales scales) {
    EditList edits = std::move(track.edits);
    if (edits.empty() && track.openFrom < 0) {
        if (track.duration > 0)
            edits.push_back(Edit{track.duration, 0, 0x10000});
        else
            track.openFrom = 0; // no list and no length: the whole media
    }
    if (track.openFrom >= 0 && mediaEnd >= 0) {
        // The media on to their end, where they are known to end: held to
        // them below as any segment.
        edits.push_back(Edit{INT64_MAX, track.openFrom, 0x10000});
        track.openFrom = -1;
    }
    if (track.openFrom >= 0 && header > 0) {
        // The header gives the length the media play on to.
        const TimeValue listed = EditListDuration(edits);
        if (header > listed)
            edits.push_back(Edit{header - listed, track.openFrom, 0x10000});
        track.openFrom = -1;
    }
    if (mediaEnd == 0) // no media at all: nothing of them plays
        edits.erase(std::remove_if(edits.begin(), edits.end(), [](const Edit &e) { return !e.IsEmpty(); }),
                    edits.end());
    edits = EditListHeldToMedia(edits, std::max<TimeValue>(mediaEnd, 0), longest, scales);
    if (track.openFrom < 0) {
        // No longer than the header, and no empty time at the end, as after
        // any edit: a track lasts until its last media end.
        TimeValue pos = 0;
        std::size_t kept = 0;
        for (; kept < edits.size() && (header <= 0 || pos < header); ++kept) {
            if (header > 0)
                edits[kept].duration = std::min(edits[kept].duration, header - pos);
            pos = TimeSum(pos, edits[kept].duration);
        }
        edits.resize(kept);
        while (!edits.empty() && edits.back().IsEmpty())
            edits.pop_back();
    }
    track.edits = edits;
    track.fileEdits = std::move(edits);
}

// Each track's list settled, with mediaEnds[i] where track i's media end
// (-1: unknown).
void settleTracks(std::vector<Track> &tracks, const std::vector<TimeValue> &mediaEnds, TimeScale movieScale,
                  TimeValue header) {
    TimeValue longest = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        longest = std::max(longest, TimeScaled(std::max<TimeValue>(mediaEnds[i], 0), movieScale,
                                               std::max<TimeScale>(tracks[i].media.timeScale, 1)));
    for (std::size_t i = 0; i < tracks.size(); ++i)
        settleEdits(tracks[i], mediaEnds[i], longest, header,
                    EditScales{movieScale, tracks[i].media.timeScale});
}

} // namespace

Fixed X2Fix(double x) {
    const double v = std::round(x * 65536.0);
    if (!(v == v))
        return 0;
    return static_cast<Fixed>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

class MovieReader {
public:
    static bool readRecord(Movie &movie, std::string_view moov, const ReadOnlyFile &file);
    static void readStreams(Movie &movie, MovieStreams &streams);
    // times: the times of the samples the track's record lists (a
    // fragmented movie's fragments hold more of them).
    static bool readTrack(Movie &movie, std::string_view trak, bool fragmented, Track &track,
                          SampleTimes &times);
};

void MovieReader::readStreams(Movie &movie, MovieStreams &streams) {
    movie.timeScale_ = 1000;
    movie.tracks_ = std::move(streams.tracks);
    std::vector<TimeValue> mediaEnds;
    for (const Track &track : movie.tracks_)
        mediaEnds.push_back(track.media.duration > 0 ? track.media.duration : -1);
    settleTracks(movie.tracks_, mediaEnds, movie.timeScale_, streams.duration);
    movie.ReckonLength();
}

bool MovieReader::readTrack(Movie &movie, std::string_view trak, bool fragmented, Track &track,
                            SampleTimes &times) {
    const auto tkhd = findChild(trak, FourCC("tkhd"));
    if (!tkhd)
        return false;
    const auto t = headerTimes(*tkhd);
    if (!t)
        return false;
    const bool v1 = (*tkhd)[0] == 1;
    const std::size_t tail = t->next + (v1 ? 16 : 12) + 8;
    if (tkhd->size() < tail + 2 + 2 + 2 + 2 + 36 + 8)
        return false;
    const std::uint32_t flags = be32(*tkhd, 0) & 0xFFFFFF;
    track.enabled = flags & 1;
    track.usage = static_cast<std::int32_t>(flags & 0x0E);
    track.creationTime = t->creation;
    track.modificationTime = t->modification;
    track.trackID = static_cast<std::int32_t>(be32(*tkhd, t->next));
    // A fragmented movie's track header counts only the samples of the record.
    track.duration = fragmented ? 0 : clampedTime(v1 ? be64(*tkhd, t->next + 8) : be32(*tkhd, t->next + 8));
    track.layer = static_cast<std::int16_t>(be16(*tkhd, tail));
    track.volume = static_cast<std::int16_t>(be16(*tkhd, tail + 4));
    track.width = static_cast<Fixed>(be32(*tkhd, tail + 8 + 36));
    track.height = static_cast<Fixed>(be32(*tkhd, tail + 8 + 40));

    if (const auto edts = findChild(trak, FourCC("edts")))
        if (const auto elst = findChild(*edts, FourCC("elst")); elst && elst->size() >= 8) {
            const bool e1 = (*elst)[0] == 1;
            const std::size_t entry = e1 ? 20 : 12;
            const std::uint64_t count = std::min<std::uint64_t>(be32(*elst, 4), (elst->size() - 8) / entry);
            if (count > kMaxTrackEdits)
                movie.editable_ = false; // kept as far as the cap; such a movie is not edited
            for (std::uint64_t i = 0; i < count && i < kMaxTrackEdits; ++i) {
                const std::size_t at = static_cast<std::size_t>(8 + i * entry);
                Edit edit;
                edit.duration = clampedTime(e1 ? be64(*elst, at) : be32(*elst, at));
                edit.mediaTime = e1 ? static_cast<std::int64_t>(be64(*elst, at + 8))
                                    : static_cast<std::int32_t>(be32(*elst, at + 4));
                edit.mediaTime = std::max<TimeValue>(edit.mediaTime, -1);
                edit.rate = static_cast<Fixed>(be32(*elst, at + (e1 ? 16 : 8)));
                if (edit.duration > 0)
                    track.edits.push_back(edit);
                else if (fragmented && i + 1 == count && !edit.IsEmpty())
                    track.openFrom = edit.mediaTime; // no length: on to the end of the media
            }
        }

    if (const auto mdia = findChild(trak, FourCC("mdia"))) {
        if (const auto mdhd = findChild(*mdia, FourCC("mdhd")))
            if (const auto m = headerTimes(*mdhd)) {
                const bool m1 = (*mdhd)[0] == 1;
                if (mdhd->size() >= m->next + (m1 ? 14 : 10)) {
                    track.media.creationTime = m->creation;
                    track.media.modificationTime = m->modification;
                    const auto scale = static_cast<TimeScale>(be32(*mdhd, m->next));
                    track.media.timeScale = scale > 0 ? scale : 1;
                    track.media.duration =
                        clampedTime(m1 ? be64(*mdhd, m->next + 4) : be32(*mdhd, m->next + 4));
                    track.media.language = static_cast<std::int16_t>(be16(*mdhd, m->next + (m1 ? 12 : 8)));
                }
            }
        if (const auto hdlr = findChild(*mdia, FourCC("hdlr")); hdlr && hdlr->size() >= 12)
            track.media.type = be32(*hdlr, 8);
        const auto minf = findChild(*mdia, FourCC("minf"));
        if (const auto stbl = minf ? findChild(*minf, FourCC("stbl")) : std::nullopt)
            times = SampleTimes::OfSampleTable(*stbl);
    }
    if (track.media.type == SoundMediaType)
        track.media.volume = track.volume ? track.volume : 256;
    return true;
}

bool MovieReader::readRecord(Movie &movie, std::string_view moov, const ReadOnlyFile &file) {
    const auto mvhd = findChild(moov, FourCC("mvhd"));
    if (!mvhd)
        return false;
    const auto t = headerTimes(*mvhd);
    if (!t)
        return false;
    const bool v1 = (*mvhd)[0] == 1;
    if (mvhd->size() < t->next + (v1 ? 12 : 8) + 6)
        return false;
    movie.creationTime_ = t->creation;
    movie.modificationTime_ = t->modification;
    const auto scale = static_cast<TimeScale>(be32(*mvhd, t->next));
    movie.timeScale_ = scale > 0 ? scale : 1;
    // A fragmented movie's length is its movie extends header's, when it has
    // one; its movie header counts only the samples of the record.
    const auto mvex = findChild(moov, FourCC("mvex"));
    TimeValue header = clampedTime(v1 ? be64(*mvhd, t->next + 4) : be32(*mvhd, t->next + 4));
    if (mvex) {
        const auto mehd = findChild(*mvex, FourCC("mehd"));
        header = !mehd || mehd->size() < 8               ? 0
                 : (*mehd)[0] == 1 && mehd->size() >= 12 ? clampedTime(be64(*mehd, 4))
                                                         : clampedTime(be32(*mehd, 4));
    }
    const std::size_t after = t->next + (v1 ? 12 : 8);
    movie.preferredRate_ = static_cast<Fixed>(be32(*mvhd, after));
    movie.preferredVolume_ = static_cast<std::int16_t>(be16(*mvhd, after + 4));
    movie.volume_ = movie.preferredVolume_;
    if (mvhd->size() >= after + 6 + 10 + 36 + 8)
        movie.posterTime_ = static_cast<TimeValue>(be32(*mvhd, after + 6 + 10 + 36 + 4));
    int trakIndex = 0;
    std::vector<SampleTimes> times;
    forEachChild(moov, [&](FourCharCode type, std::string_view payload) {
        if (type == FourCC("trak")) {
            // libavformat makes one stream of each track atom, in file order.
            Track track;
            track.streamIndex = trakIndex++;
            SampleTimes samples;
            if (readTrack(movie, payload, mvex.has_value(), track, samples)) {
                movie.tracks_.push_back(track);
                times.push_back(std::move(samples));
            }
        }
        return movie.tracks_.size() < 1024;
    });
    movie.fragmented_ = mvex.has_value();
    if (movie.fragmented_) {
        // The fragments' samples follow those of the record, track by track;
        // a fragment that cannot be read ends the media where the ones
        // before it end.
        const auto extends = ReadTrackExtends(*mvex);
        std::string why;
        ForEachTrackRun(
            file, extends,
            [&](const TrackRun &run) {
                for (std::size_t i = 0; i < movie.tracks_.size(); ++i) {
                    if (static_cast<std::uint32_t>(movie.tracks_[i].trackID) != run.trackID)
                        continue;
                    if (run.decodeTime)
                        times[i].DecodeFrom(*run.decodeTime);
                    for (const FragmentSample &sample : run.samples)
                        times[i].Add(1, sample.duration, sample.compositionOffset);
                    break;
                }
                return true;
            },
            why);
    }
    std::vector<TimeValue> mediaEnds;
    for (std::size_t i = 0; i < movie.tracks_.size(); ++i) {
        Track &track = movie.tracks_[i];
        track.media.reorder = times[i].Reorder();
        // Where a fragmented movie's media end is known, even with no
        // samples; another's table that lists none leaves its media's
        // header to say, and a header of 0 leaves it unknown.
        TimeValue end = times[i].End();
        if (!movie.fragmented_ && end == 0)
            end = track.media.duration > 0 ? track.media.duration : -1;
        mediaEnds.push_back(end);
    }
    settleTracks(movie.tracks_, mediaEnds, movie.timeScale_, header);
    movie.ReckonLength();
    return true;
}

namespace {

// libavformat's name for the MP4, QuickTime and 3GPP reader.
constexpr const char *kIsoFormatName = "mov,mp4,m4a,3gp,3g2,mj2";

// Atoms an MP4, QuickTime or 3GPP file begins with.
bool isIsoFirstAtom(FourCharCode type) {
    static constexpr FourCharCode kFirst[] = {FourCC("ftyp"), FourCC("moov"), FourCC("mdat"), FourCC("free"),
                                              FourCC("skip"), FourCC("wide"), FourCC("pnot"), FourCC("uuid"),
                                              FourCC("pdin"), FourCC("junk")};
    return std::find(std::begin(kFirst), std::end(kFirst), type) != std::end(kFirst);
}

} // namespace

std::unique_ptr<Movie> Movie::OpenMovieFile(const std::string &path, OSErr *err) {
    auto fail = [&](OSErr e) -> std::unique_ptr<Movie> {
        SetMoviesError(e);
        if (err)
            *err = e;
        return nullptr;
    };
    try {
        // An MP4, QuickTime or 3GPP file is read from its movie record alone:
        // libavformat would parse every sample table of it, which costs time
        // and memory on big movies before a flattening that never needs them.
        // Tracks come from the record; libavformat makes one stream of each
        // track atom, in file order.
        const ReadOnlyFile file(path);
        bool complete = false;
        const auto top =
            file.IsOpen() ? atoms::topLevelAtoms(file, complete) : std::vector<atoms::FileAtom>();
        const auto moov = std::find_if(top.begin(), top.end(),
                                       [](const atoms::FileAtom &a) { return a.type == FourCC("moov"); });
        auto movie = std::make_unique<Movie>();
        movie->path_ = path;
        MovieStreams streams;
        if (moov != top.end() && isIsoFirstAtom(top.front().type)) {
            streams.formatName = kIsoFormatName;
            streams.isoMedia = true;
        } else {
            // Other formats through libavformat.
            const LibavFunctions *libav = Libav();
            if (!libav)
                return fail(file.IsOpen() ? noMovieFound : fnfErr);
            if (const OSErr found = libav->readMovieStreams(path, streams); found != noErr)
                return fail(found);
        }
        movie->formatName_ = streams.formatName;
        movie->isoMedia_ = streams.isoMedia;
        if (movie->isoMedia_) {
            if (moov == top.end())
                return fail(invalidMovie);
            if (atoms::IsMovieRecordTooLarge(*moov))
                return fail(movieRecordTooLarge);
            fw::LargeBuffer record(static_cast<std::size_t>(moov->size - moov->headerSize));
            if (!file.ReadFully(static_cast<std::int64_t>(moov->offset + moov->headerSize), record.data(),
                                record.size()) ||
                !MovieReader::readRecord(*movie, record.view(), file))
                return fail(invalidMovie);
        } else {
            MovieReader::readStreams(*movie, streams);
        }
        for (const Track &t : movie->tracks_)
            if (t.media.type == VideoMediaType && t.enabled && t.width > 0) {
                movie->box_ = Rect{0, 0, static_cast<std::int16_t>(t.height >> 16),
                                   static_cast<std::int16_t>(t.width >> 16)};
                break;
            }
        SetMoviesError(noErr);
        if (err)
            *err = noErr;
        return movie;
    } catch (const std::bad_alloc &) {
        return fail(invalidMovie);
    }
}

void Movie::SetMovieTimeValue(TimeValue t) {
    time_ = std::clamp<TimeValue>(t, 0, duration_);
}

void Movie::GetMovieSelection(TimeValue &start, TimeValue &duration) const {
    start = selectionStart_;
    duration = selectionDuration_;
}

void Movie::SetMovieSelection(TimeValue start, TimeValue duration) {
    selectionStart_ = start;
    selectionDuration_ = duration;
}

Track *Movie::GetMovieIndTrack(std::int32_t index) {
    if (index < 1 || index > GetMovieTrackCount())
        return nullptr;
    return &tracks_[static_cast<std::size_t>(index - 1)];
}

const Track *Movie::GetMovieIndTrack(std::int32_t index) const {
    return const_cast<Movie *>(this)->GetMovieIndTrack(index);
}

TimeValue Movie::TimeValueFromSeconds(double seconds) const {
    const double x = seconds * timeScale_;
    if (!(x > 0))
        return 0;
    if (x >= static_cast<double>(duration_))
        return duration_;
    return static_cast<TimeValue>(x);
}

std::optional<Picture> Movie::GetMoviePict(TimeValue t) const {
    t = std::clamp<TimeValue>(t, 0, duration_);
    for (const Track &track : tracks_)
        if (track.media.type == VideoMediaType && track.enabled && track.streamIndex >= 0) {
            if (!isoMedia_ || (track.edits.empty() && track.openFrom < 0))
                return DecodePicture(path_, track.streamIndex,
                                     static_cast<double>(t) / std::max(timeScale_, 1));
            // The media time the track's segment at t shows; from its last
            // segment's end on, its last picture, or the media on from where
            // a track without a length plays them.
            const EditScales scales{timeScale_, track.media.timeScale};
            TimeValue start = 0, media = 0;
            bool inside = false;
            for (const Edit &e : track.edits) {
                const TimeValue end = TimeSum(start, e.duration);
                if (t < end && e.IsEmpty())
                    return std::nullopt;
                if (!e.IsEmpty())
                    media = MediaTimeInto(e, std::min(t, end) - start, scales);
                inside = t < end;
                if (inside)
                    break;
                start = end;
            }
            if (!inside && track.openFrom >= 0)
                media = MediaTimeInto(Edit{1, track.openFrom, 0x10000}, t - start, scales);
            return DecodePicture(path_, track.streamIndex,
                                 static_cast<double>(media) / std::max(track.media.timeScale, 1));
        }
    return std::nullopt;
}

RecordEdits Movie::EditsToRecord(bool allTracks) const {
    RecordEdits edits;
    edits.movieDuration = duration_;
    for (const Track &t : tracks_)
        if ((allTracks || t.edits != t.fileEdits) && t.streamIndex >= 0)
            edits.tracks.push_back({static_cast<std::size_t>(t.streamIndex), t.edits, t.duration});
    return edits;
}

OSErr Movie::FlattenMovieData(std::int32_t, const std::string &outputPath) {
    std::string message;
    // An edited movie's record carries the changed edit lists; one that was
    // not edited is copied as its file holds it. A fragmented movie's plain
    // copy carries every track's list and length as the toolbox reads them.
    std::optional<RecordEdits> edits;
    if (IsEdited() || fragmented_)
        edits = EditsToRecord(fragmented_);
    const OSErr err = FlattenMovieFile(path_, outputPath, &message, edits ? &*edits : nullptr);
    if (err != noErr && !message.empty())
        AddMoviesWarnings({message}); // why, for callers that see only the status
    SetMoviesError(err);
    return err;
}

} // namespace qt
