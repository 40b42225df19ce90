#include "platform/quicktime/FlattenMovie.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

#include "platform/atoms/BigEndian.h"
#include "platform/framework/FileRangeCopier.h"
#include "platform/framework/LargeBuffer.h"
#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/OutputFile.h"
#include "platform/quicktime/PlainRecord.h"
#include "platform/quicktime/ReadOnlyFile.h"
#include "platform/quicktime/ThreadStop.h"

namespace qt {

namespace {

using atoms::FileAtom;

struct Failure {
    OSErr err;
    std::string message;
};

// Where each top-level atom other than the movie record lands, by its old
// offset; chunk offsets move with the atom that holds them.
class Relocation {
public:
    void add(const FileAtom &atom, std::uint64_t newOffset) { moves_.push_back({atom, newOffset}); }
    void sort() {
        std::sort(moves_.begin(), moves_.end(),
                  [](const Move &a, const Move &b) { return a.atom.offset < b.atom.offset; });
    }
    std::optional<std::uint64_t> map(std::uint64_t old) const {
        // Offsets come in runs inside one atom: try the last one first.
        if (last_ < moves_.size() && old >= moves_[last_].atom.offset && old < moves_[last_].atom.end())
            return moves_[last_].newOffset + (old - moves_[last_].atom.offset);
        auto it = std::upper_bound(moves_.begin(), moves_.end(), old,
                                   [](std::uint64_t v, const Move &m) { return v < m.atom.offset; });
        if (it == moves_.begin())
            return std::nullopt;
        --it;
        if (old >= it->atom.end())
            return std::nullopt;
        last_ = static_cast<std::size_t>(it - moves_.begin());
        return it->newOffset + (old - it->atom.offset);
    }

private:
    struct Move {
        FileAtom atom;
        std::uint64_t newOffset;
    };
    std::vector<Move> moves_;
    mutable std::size_t last_ = static_cast<std::size_t>(-1);
};

// Moves every chunk offset of the stco and co64 tables below region (a payload
// of the record held in record at base).
void relocate(fw::LargeBuffer &record, std::size_t base, std::size_t length, const Relocation &moves,
              int depth) {
    if (depth > 16)
        throw Failure{invalidMovie, "A>Flatten: the movie record nests too deep"};
    std::size_t pos = base;
    const std::size_t end = base + length;
    while (end - pos >= 8) {
        const auto h =
            atoms::parseHeader(record.view().substr(pos, std::min<std::size_t>(16, end - pos)), end - pos);
        if (!h)
            break;
        const std::size_t payload = pos + static_cast<std::size_t>(h->headerSize);
        const std::size_t payloadLength = static_cast<std::size_t>(h->size - h->headerSize);
        const FourCharCode t = h->type;
        if (t == FourCC("trak") || t == FourCC("mdia") || t == FourCC("minf") || t == FourCC("stbl")) {
            relocate(record, payload, payloadLength, moves, depth + 1);
        } else if (t == FourCC("stco") || t == FourCC("co64")) {
            const bool wide = t == FourCC("co64");
            const std::size_t width = wide ? 8 : 4;
            if (payloadLength < 8)
                throw Failure{invalidMovie, "A>Flatten: a chunk offset table is cut short"};
            const std::uint64_t count = atoms::be32(record.view(), payload + 4);
            if (count > (payloadLength - 8) / width)
                throw Failure{invalidMovie, "A>Flatten: a chunk offset table holds more entries than fit"};
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::size_t at = payload + 8 + static_cast<std::size_t>(i) * width;
                const std::uint64_t old =
                    wide ? atoms::be64(record.view(), at) : atoms::be32(record.view(), at);
                const auto now = moves.map(old);
                if (!now)
                    throw Failure{invalidMovie, "A>Flatten: a chunk offset points outside the media data"};
                if (wide) {
                    mp4::StoreU64(record.bytes(), at, *now);
                } else {
                    if (*now > 0xFFFFFFFFu)
                        throw Failure{invalidMovie,
                                      "A>Flatten: a chunk offset no longer fits its 32-bit field"};
                    mp4::StoreU32(record.bytes(), at, static_cast<std::uint32_t>(*now));
                }
            }
        }
        pos += static_cast<std::size_t>(h->size);
    }
}

// A stop of the calling thread's work ends the flattening; the temporary
// output goes with it.
void throwIfStopped() {
    if (ThreadStop().stop_requested())
        throw Failure{userCanceledErr, "A>Flatten: cancelled"};
}

// The largest range the kernel copies at once, so a stop is seen between two
// of them: a multiple of the page cache's 64 KiB blocks, so pieces keep their
// place within them.
constexpr std::uint64_t kCopyPiece = 64ull << 20;

void copyRange(const ReadOnlyFile &in, const std::string &inputPath, OutputFile &out,
               fw::FileRangeCopier &copier, std::uint64_t from, std::uint64_t to, std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        throwIfStopped();
        const std::uint64_t piece = std::min(count - done, kCopyPiece);
        const std::uint64_t copied = copier.Copy(from + done, to + done, piece);
        done += copied;
        if (copied < piece)
            break;
    }
    if (done < count) {
        // The kernel could not copy (another file system): through a buffer.
        if (::lseek(out.Descriptor(), static_cast<off_t>(to + done), SEEK_SET) < 0)
            throw Failure{ioErr, "A>Flatten: cannot write the output"};
        std::string buffer(1 << 20, '\0');
        while (done < count) {
            throwIfStopped();
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - done));
            if (!in.ReadFully(static_cast<std::int64_t>(from + done), buffer.data(), n))
                throw Failure{invalidMovie, "A>Flatten: the input ends before its atoms do"};
            if (!out.Write(buffer.data(), n))
                throw Failure{dskFulErr, "A>Flatten: cannot write the output"};
            done += n;
        }
    }
    (void)inputPath;
}

// Top-level atoms a fragmented movie's plain copy leaves out: the fragments
// and what indexes or announces them.
bool isFragmentAtom(FourCharCode type) {
    static constexpr FourCharCode kFragment[] = {FourCC("moof"), FourCC("mfra"), FourCC("sidx"),
                                                 FourCC("ssix"), FourCC("styp"), FourCC("prft")};
    return std::find(std::begin(kFragment), std::end(kFragment), type) != std::end(kFragment);
}

// The movie record with the plain 8-byte header, whichever form (64-bit
// size, size to the end) it had.
std::unique_ptr<fw::LargeBuffer> readRecord(const ReadOnlyFile &in, const FileAtom &moov) {
    const std::uint64_t payloadSize = moov.size - moov.headerSize; // within the cap, checked before
    auto record = std::make_unique<fw::LargeBuffer>(static_cast<std::size_t>(payloadSize + 8));
    if (!in.ReadFully(static_cast<std::int64_t>(moov.offset + moov.headerSize), record->data() + 8,
                      static_cast<std::size_t>(payloadSize)))
        throw Failure{invalidMovie, "A>Flatten: the input ends before its atoms do"};
    mp4::StoreU32(record->bytes(), 0, static_cast<std::uint32_t>(record->size()));
    std::copy_n("moov", 4, record->data() + 4);
    return record;
}

// The record made plain when plain (PlainRecord.h; edits then cover every
// track), and with edits written into it.
std::unique_ptr<fw::LargeBuffer> rewrittenRecord(const ReadOnlyFile &in, const fw::LargeBuffer &record,
                                                 const RecordEdits &edits, bool plain,
                                                 const std::vector<FileAtom> &top) {
    std::string_view payload = record.view().substr(8);
    RecordEdits shifted = edits;
    std::string made;
    if (plain) {
        // Samples of a fragment lie in one media data atom of the input.
        const MediaDataCheck inMediaData = [&top](std::uint64_t offset, std::uint64_t count) {
            auto it = std::upper_bound(top.begin(), top.end(), offset,
                                       [](std::uint64_t v, const FileAtom &a) { return v < a.offset; });
            if (it == top.begin())
                return false;
            --it;
            return it->type == FourCC("mdat") && offset >= it->offset + it->headerSize &&
                   offset <= it->end() && count <= it->end() - offset;
        };
        // Offsets the moves could take past 32 bits are written in 64.
        const bool wide =
            static_cast<std::uint64_t>(in.Size()) + 2 * atoms::kMaxMovieRecordBytes > 0xFFFFFFFFu;
        PlainRecord plainRecord;
        std::string why;
        const OSErr err = MakePlainRecord(in, payload, inMediaData, wide, shifted, plainRecord, why);
        if (err != noErr)
            throw Failure{err, why};
        made = std::move(plainRecord.moov);
        payload = made;
    }
    std::string edited, why;
    if (!WriteEditsIntoRecord(payload, shifted, edited, why))
        throw Failure{invalidMovie, why};
    if (edited.size() + 8 > 0xFFFFFFFFu)
        throw Failure{invalidMovie, "A>Flatten: the movie record is too large"};
    auto out = std::make_unique<fw::LargeBuffer>(edited.size() + 8);
    std::copy(edited.begin(), edited.end(), out->data() + 8);
    mp4::StoreU32(out->bytes(), 0, static_cast<std::uint32_t>(out->size()));
    std::copy_n("moov", 4, out->data() + 4);
    return out;
}

OSErr flatten(const std::string &inputPath, const std::string &outputPath, std::string &message,
              const RecordEdits *edits) {
    throwIfStopped();
    ReadOnlyFile in(inputPath);
    if (!in.IsOpen())
        throw Failure{fnfErr, "A>Flatten: the input cannot be read: " + inputPath};
    if (SameFile(inputPath, outputPath))
        throw Failure{fBsyErr, "A>Flatten: the output is the input"};
    bool complete = false;
    const std::vector<FileAtom> top = atoms::topLevelAtoms(in, complete);
    const auto moov =
        std::find_if(top.begin(), top.end(), [](const FileAtom &a) { return a.type == FourCC("moov"); });
    if (moov == top.end())
        throw Failure{noMovieFound, "A>Flatten: the input holds no movie record"};
    if (!complete)
        throw Failure{invalidMovie, "A>Flatten: the input is cut short or damaged after its atoms"};
    if (atoms::IsMovieRecordTooLarge(*moov))
        throw Failure{movieRecordTooLarge,
                      "A>Flatten: the movie record is larger than the toolbox reads (64 MiB)"};
    std::unique_ptr<fw::LargeBuffer> recordBuffer = readRecord(in, *moov);
    // A fragmented movie (its record has movie extends) is made plain: its
    // fragments' samples go into the record's sample tables and the
    // fragments are left out. Every track's list and length then go into the
    // record too, as the toolbox reads them.
    const bool plain = atoms::findChild(recordBuffer->view().substr(8), FourCC("mvex")).has_value();
    std::optional<RecordEdits> reckoned;
    if (plain && !edits) {
        OSErr err = noErr;
        const auto movie = Movie::OpenMovieFile(inputPath, &err);
        if (!movie)
            throw Failure{err, "A>Flatten: the fragmented movie cannot be read"};
        reckoned = movie->EditsToRecord(true);
        edits = &*reckoned;
    }
    if (edits)
        recordBuffer = rewrittenRecord(in, *recordBuffer, *edits, plain, top);
    fw::LargeBuffer &record = *recordBuffer;

    // New order: the file type atom, the movie record, then everything else
    // in its old order.
    std::vector<FileAtom> order;
    for (const FileAtom &a : top)
        if (a.type == FourCC("ftyp") && order.empty())
            order.push_back(a);
    order.push_back(*moov);
    for (const FileAtom &a : top)
        if (a.offset != moov->offset && !(a.type == FourCC("ftyp") && a.offset == order.front().offset) &&
            !(plain && isFragmentAtom(a.type)))
            order.push_back(a);

    const bool fragmented = std::any_of(top.begin(), top.end(), [](const FileAtom &a) {
        return a.type == FourCC("moof") || a.type == FourCC("mfra") || a.type == FourCC("sidx");
    });

    // Where everything lands. When the media data moves, a free atom after
    // the record keeps the first atom behind it on its old place within the
    // page cache's blocks, so the kernel copies them whole.
    auto layout = [&](std::uint64_t padding, Relocation &moves) {
        std::uint64_t pos = 0;
        bool moved = false;
        for (const FileAtom &a : order) {
            if (a.offset == moov->offset) {
                pos += record.size() + padding;
                continue;
            }
            moves.add(a, pos);
            moved = moved || a.offset != pos;
            pos += a.size;
        }
        moves.sort();
        return moved;
    };
    Relocation moves;
    const bool moved = layout(0, moves);
    std::uint64_t padding = 0;
    if (moved) {
        if (fragmented && !plain)
            throw Failure{
                invalidMovie,
                "A>Flatten: a movie with fragments its record does not announce, its record not first"};
        const auto after = std::find_if(order.begin(), order.end(),
                                        [&](const FileAtom &a) { return a.offset == moov->offset; }) +
                           1;
        if (after != order.end()) {
            const std::uint64_t lands = *moves.map(after->offset);
            std::uint64_t following = 0;
            for (auto a = after; a != order.end(); ++a)
                following += a->size;
            padding = fw::FileRangeCopier::LineUpPadding(after->offset, lands, following, 8);
            moves = Relocation();
            layout(padding, moves);
        }
    }
    relocate(record, 8, record.size() - 8, moves, 0);

    OutputFile out(outputPath);
    if (!out.IsOpen())
        throw Failure{ioErr, "A>Flatten: cannot create the output beside " + outputPath};
    fw::FileRangeCopier copier(inputPath, out.TemporaryPath());
    std::uint64_t at = 0;
    for (const FileAtom &a : order) {
        if (a.offset == moov->offset) {
            if (::lseek(out.Descriptor(), static_cast<off_t>(at), SEEK_SET) < 0 ||
                !out.Write(record.data(), record.size()))
                throw Failure{dskFulErr, "A>Flatten: cannot write the output"};
            at += record.size();
            if (padding != 0) {
                std::string free(static_cast<std::size_t>(padding), '\0');
                mp4::StoreU32(free, 0, static_cast<std::uint32_t>(padding));
                free.replace(4, 4, "free");
                if (!out.Write(free.data(), free.size()))
                    throw Failure{dskFulErr, "A>Flatten: cannot write the output"};
                at += padding;
            }
        } else {
            copyRange(in, inputPath, out, copier, a.offset, at, a.size);
            at += a.size;
        }
    }
    throwIfStopped();
    if (::ftruncate(out.Descriptor(), static_cast<off_t>(at)) != 0)
        throw Failure{ioErr, "A>Flatten: cannot write the output"};
    const OSErr err = out.Commit();
    if (err != noErr)
        throw Failure{err, "A>Flatten: cannot put the output in place: " + outputPath};
    message.clear();
    return noErr;
}

} // namespace

OSErr FlattenMovieFile(const std::string &inputPath, const std::string &outputPath, std::string *message,
                       const RecordEdits *edits) {
    std::string text;
    OSErr err = noErr;
    try {
        err = flatten(inputPath, outputPath, text, edits);
    } catch (const Failure &f) {
        err = f.err;
        text = f.message;
    } catch (const std::bad_alloc &) {
        err = invalidMovie;
        text = "A>Flatten: out of memory";
    }
    SetMoviesError(err);
    if (message)
        *message = text;
    return err;
}

} // namespace qt
