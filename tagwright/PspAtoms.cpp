/*
 * Walks the atoms of an MP4 file through one stdio stream, loads the PSP title atom into memory
 * and writes it back in place. parseMP4 finds moov, walks on inside it and hands "uuid" atoms to
 * check_uuid; the positions, sizes and entries gathered in mp4_info are what replaceTitle later
 * turns back into bytes. The stream's position is shared state: search_atom starts wherever the
 * stream stands and leaves it just behind the header it found. replaceTitle needs an mp4_info that
 * parseMP4 marked as found. readVPRF is a separate walk over the top-level atoms and needs no
 * parse before it.
 */
#include "tagwright/PspAtoms.h"

#include "platform/atoms/AtomHeader.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace tagwright {

const std::array<std::uint8_t, 16> kTitleExtType = {'U',  'S',  'M',  'T',  0x21, 0xD2, 0x4F, 0xCE,
                                                    0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};
const std::array<std::uint8_t, 16> kProfileExtType = {'P',  'R',  'O',  'F',  0x21, 0xD2, 0x4F, 0xCE,
                                                      0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

namespace {

// The title atom's fixed part: 8-byte header, 16-byte extended type, MTDT size,
// "MTDT", number of entries.
constexpr std::uint64_t kTitleFixedBytes = 34;
constexpr std::uint16_t kTitleEntryCount = 4;

// off_t is signed, so a larger position would change its value in the cast and is refused first.
// Seeking past the end of the file still succeeds; there it is the next read that fails.
bool seekTo(std::FILE *file, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

// All or nothing: a short read counts as failure. A count of 0 succeeds, which lets an entry
// without text through.
bool readBytes(std::FILE *file, void *out, std::size_t count) {
    return std::fread(out, 1, count, file) == count;
}

bool skipBytes(std::FILE *file, long count) {
    return fseeko(file, count, SEEK_CUR) == 0;
}

// Measures by seeking to the end and leaves the stream at position 0, where parseMP4 and readVPRF
// begin their top-level walks without another seek.
std::optional<std::uint64_t> fileSize(std::FILE *file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return std::nullopt;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

} // namespace

std::optional<std::uint32_t> getUINT32(std::FILE *file) {
    std::uint8_t b[4];
    if (!readBytes(file, b, sizeof b))
        return std::nullopt;
    // Each byte is widened to 32 unsigned bits before the shift, since a plain int could not hold
    // a first byte of 0x80 or more moved up by 24. The bytes 00 00 01 02 give 258.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::optional<std::uint64_t> getUINT64(std::FILE *file) {
    const auto high = getUINT32(file);
    if (!high)
        return std::nullopt;
    const auto low = getUINT32(file);
    if (!low)
        return std::nullopt;
    return (std::uint64_t{*high} << 32) | *low;
}

// The result is an int so that -1 stays distinct from every 16-bit value; the bytes FF FF give
// 65535.
int getUINT16(std::FILE *file) {
    std::uint8_t b[2];
    if (!readBytes(file, b, sizeof b))
        return -1;
    return (b[0] << 8) | b[1];
}

void putUINT32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void putUINT16(std::vector<std::uint8_t> &out, std::uint16_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// To go on after a match the caller must first seek to position + size, otherwise the next call
// would take the atom's contents for a header. The three outputs are meaningful only when the
// result is 1, as they are also filled while passing over other atoms.
int search_atom(std::FILE *file, const char *type, std::uint64_t limit, std::uint64_t &position,
                std::uint64_t &size, unsigned &header) {
    if (limit > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return 0;
    // Hands bytes at an absolute position to the header reader. A failed seek or a short read
    // gives an empty string, never a partly filled one.
    const auto fromFile = [file](std::int64_t at, std::size_t count) {
        std::string bytes(count, '\0');
        if (!seekTo(file, static_cast<std::uint64_t>(at)) || !readBytes(file, bytes.data(), count))
            bytes.clear();
        return bytes;
    };
    for (;;) {
        const off_t here = ftello(file);
        if (here < 0)
            return 0;
        mp4::AtomHeader atom;
        const mp4::HeaderStatus status =
            mp4::ReadAtomHeader(fromFile, here, static_cast<std::int64_t>(limit), atom);
        if (status == mp4::HeaderStatus::Ok || status == mp4::HeaderStatus::PastRegion ||
            status == mp4::HeaderStatus::BadSize) {
            position = static_cast<std::uint64_t>(atom.Start);
            size = atom.Size;
        }
        // Size 0 ("to the end") and sizes inside the header would never advance the walk.
        if (status != mp4::HeaderStatus::Ok || atom.ToRegionEnd)
            return 0;
        header = atom.HeaderLength;
        if (std::memcmp(atom.Type.data(), type, 4) == 0)
            return 1;
        // The next sibling starts where this atom ends, so its contents are passed over unread.
        if (!seekTo(file, static_cast<std::uint64_t>(atom.End())))
            return 0;
    }
}

void free_uuid(uuid_atom &atom) {
    atom.entries.reset();
}

// Reads the atom front to back into locals and fills `atom` only after the last check. The old
// entries are dropped first, so a refusal leaves none behind, neither old nor half-read.
int check_uuid(std::FILE *file, uuid_atom &atom) {
    free_uuid(atom);
    const std::uint64_t atomSize = atom.atom_size;
    // 8 + 16 + 4 + 4 + 2 = 34 bytes. This also keeps the unsigned subtractions of 24 and 34 below
    // from wrapping round.
    if (atomSize < kTitleFixedBytes)
        return 0;

    std::array<std::uint8_t, 16> extType;
    if (!readBytes(file, extType.data(), extType.size()) || extType != kTitleExtType)
        return 0;
    const auto mtdtSize = getUINT32(file);
    FourCC mtdtTag;
    if (!mtdtSize || !readBytes(file, mtdtTag.data(), mtdtTag.size()) ||
        std::memcmp(mtdtTag.data(), "MTDT", 4) != 0)
        return 0;
    // The entry list is a box of its own running to the end of the atom.
    if (*mtdtSize != atomSize - 24)
        return 0;
    // A short read gives -1, which cannot equal the expected count, so one test covers both
    // failures.
    if (getUINT16(file) != kTitleEntryCount)
        return 0;

    std::vector<mtdt_entry> entries(kTitleEntryCount);
    // The bytes left for entries. With entries of 12, 20, 12 and 12 bytes the atom has 90 bytes
    // and an MTDT size of 66; this starts at 56 and must end at exactly 0.
    std::uint64_t remaining = atomSize - kTitleFixedBytes;
    for (mtdt_entry &entry : entries) {
        if (remaining < kEntryHeaderBytes)
            return 0;
        const int length = getUINT16(file);
        const auto type = getUINT32(file);
        if (length < static_cast<int>(kEntryHeaderBytes) || !type ||
            !readBytes(file, entry.lang_enc.data(), entry.lang_enc.size()))
            return 0;
        // Tested before the text is allocated, so an entry can neither claim bytes beyond the atom
        // nor size a buffer by them.
        if (static_cast<std::uint64_t>(length) > remaining)
            return 0;
        entry.length = static_cast<std::uint16_t>(length);
        entry.type = *type;
        entry.text.resize(entry.length - kEntryHeaderBytes);
        if (!readBytes(file, entry.text.data(), entry.text.size()))
            return 0;
        remaining -= entry.length;
    }
    // A gap after the entries would be cut off when the atom is written back shorter.
    if (remaining != 0)
        return 0;

    atom.atom_type = {'u', 'u', 'i', 'd'};
    atom.ext_type = extType;
    atom.mtdt_size = *mtdtSize;
    atom.mtdt_tag = mtdtTag;
    atom.entry_count = kTitleEntryCount;
    atom.entries = std::move(entries);
    return 1;
}

int parseMP4(std::FILE *file, mp4_info &info) {
    free_uuid(info.uuid);
    info.uuid = uuid_atom{};
    info.found = false;

    const auto size = fileSize(file);
    if (!size)
        return 0;
    info.initial_size = info.current_size = *size;

    std::uint64_t position = 0, atomSize = 0;
    unsigned header = 0;
    // On success the stream stands just behind moov's header, at its first child, so the search
    // for the title atom needs no seek.
    if (!search_atom(file, "moov", info.initial_size, position, atomSize, header))
        return -1;
    info.moov_pos = position;
    info.moov_size = atomSize;
    info.moov_header = header;

    // The title atom is looked for among moov's own children only: the rewrite moves
    // moov's size with it, which is right only when the atom lies inside moov.
    const std::uint64_t moovEnd = info.moov_pos + info.moov_size;
    while (search_atom(file, "uuid", moovEnd, position, atomSize, header)) {
        info.title_pos = position;
        // Only the 8-byte header form is considered, because the fixed part is counted with it and
        // atom_size has 32 bits. With that form the size came from a 32-bit field, so the cast
        // below loses nothing.
        if (header == 8) {
            info.uuid.atom_size = static_cast<std::uint32_t>(atomSize);
            if (check_uuid(file, info.uuid)) {
                // A title of another length moves the atom's end, which works in place only when
                // no bytes follow it. As the atom lies inside moov, this also proves that moov
                // ends the file.
                if (position + atomSize != info.initial_size) {
                    free_uuid(info.uuid);
                    return -2;
                }
                info.found = true;
                return 0;
            }
        }
        // check_uuid may have stopped anywhere inside the atom, so the next sibling is reached by
        // its absolute position.
        if (!seekTo(file, position + atomSize))
            return -3;
    }
    return 0;
}

int readVPRF(std::FILE *file, std::array<std::uint8_t, 4> &code) {
    const auto size = fileSize(file);
    if (!size)
        return -3;
    // Results after the size was taken leave through here, so the stream is rewound on failure
    // too. A failed rewind turns even a success into -3.
    const auto finish = [file](int result) { return seekTo(file, 0) ? result : -3; };

    std::uint64_t position = 0, atomSize = 0;
    unsigned header = 0;
    while (search_atom(file, "uuid", *size, position, atomSize, header)) {
        const std::uint64_t atomEnd = position + atomSize;
        const std::uint64_t body = atomSize - header;
        std::array<std::uint8_t, 16> extType;
        if (body >= extType.size()) {
            if (!readBytes(file, extType.data(), extType.size()))
                return finish(-3);
            if (extType == kProfileExtType) {
                if (body < extType.size() + 8 || !skipBytes(file, 4))
                    return finish(-3);
                const auto records = getUINT32(file);
                if (!records)
                    return finish(-3);
                // The first record follows the header, the extended type, 4 skipped bytes and the
                // record count. For an atom at 100 with an 8-byte header that is 100 + 8 + 16 + 8
                // = 132.
                std::uint64_t recordPos = position + header + extType.size() + 8;
                for (std::uint32_t i = 0; i < *records; ++i) {
                    // recordPos never passes atomEnd, so the subtraction cannot wrap. Since a
                    // record takes at least 8 bytes, a huge record count ends here once the atom
                    // is used up.
                    if (atomEnd - recordPos < 8)
                        return finish(-3);
                    const auto recordSize = getUINT32(file);
                    char recordType[4];
                    if (!recordSize || !readBytes(file, recordType, sizeof recordType))
                        return finish(-3);
                    if (*recordSize < 8 || *recordSize > atomEnd - recordPos)
                        return finish(-3);
                    if (std::memcmp(recordType, "VPRF", 4) == 0) {
                        // 8 bytes of record header, 8 skipped and 4 of code make the minimum of
                        // 20.
                        if (*recordSize < 20 || !skipBytes(file, 8) ||
                            !readBytes(file, code.data(), code.size()))
                            return finish(-3);
                        return finish(0);
                    }
                    recordPos += *recordSize;
                    if (!seekTo(file, recordPos))
                        return finish(-3);
                }
                // The first profile atom decides: without a VPRF record in it, later atoms are not
                // searched.
                return finish(-4);
            }
        }
        if (!seekTo(file, atomEnd))
            return finish(-3);
    }
    return finish(-4);
}

namespace {

// The write phase goes straight to the descriptor: a failed write leaves nothing
// pending in a stream buffer that could reach the file later, after the restore.
bool writeAt(int fd, std::uint64_t position, const std::vector<std::uint8_t> &bytes) {
    // pwrite may take only part of the bytes, so the loop goes on from what is done. An
    // interrupted call is repeated, while a result of 0 counts as failure and keeps the loop from
    // spinning.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAt(std::FILE *file, std::uint64_t position, std::vector<std::uint8_t> &bytes) {
    return seekTo(file, position) && readBytes(file, bytes.data(), bytes.size());
}

// Gives 8 bytes for the 64-bit size form and 4 otherwise; replaceTitle picks the matching
// position. A size of 0x100000010 becomes 00 00 00 01 00 00 00 10.
std::vector<std::uint8_t> moovSizeField(const mp4_info &info) {
    std::vector<std::uint8_t> field;
    if (info.moov_header == 16)
        putUINT32(field, static_cast<std::uint32_t>(info.moov_size >> 32));
    putUINT32(field, static_cast<std::uint32_t>(info.moov_size));
    return field;
}

// The field order must mirror what check_uuid reads. The entries must be present, which
// replaceTitle checks before calling.
std::vector<std::uint8_t> titleAtomBytes(const uuid_atom &atom) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(atom.atom_size);
    putUINT32(bytes, atom.atom_size);
    bytes.insert(bytes.end(), atom.atom_type.begin(), atom.atom_type.end());
    bytes.insert(bytes.end(), atom.ext_type.begin(), atom.ext_type.end());
    putUINT32(bytes, atom.mtdt_size);
    bytes.insert(bytes.end(), atom.mtdt_tag.begin(), atom.mtdt_tag.end());
    putUINT16(bytes, atom.entry_count);
    for (const mtdt_entry &entry : *atom.entries) {
        putUINT16(bytes, entry.length);
        putUINT32(bytes, entry.type);
        bytes.insert(bytes.end(), entry.lang_enc.begin(), entry.lang_enc.end());
        bytes.insert(bytes.end(), entry.text.begin(), entry.text.end());
    }
    return bytes;
}

} // namespace

int replaceTitle(std::FILE *file, mp4_info &info) {
    // The position test keeps initial_size - title_pos, the size of the backup buffer below, from
    // wrapping round.
    if (!info.found || !info.uuid.entries || info.title_pos > info.initial_size)
        return -3;
    if (info.moov_header == 8 && info.moov_size > std::numeric_limits<std::uint32_t>::max())
        return -3;
    const std::vector<std::uint8_t> moovField = moovSizeField(info);
    const std::vector<std::uint8_t> atom = titleAtomBytes(info.uuid);
    // Entry lengths and atom size are kept separately; if they disagree, the file is left
    // untouched.
    if (atom.size() != info.uuid.atom_size)
        return -3;
    const std::uint64_t newEnd = info.title_pos + atom.size();

    // Keep what will be overwritten: moov's size field and the old atom, which runs to
    // the end of the file (a few hundred kilobytes at most, bounded by the entry lengths).
    const std::uint64_t moovFieldPos = info.moov_pos + (info.moov_header == 16 ? 8 : 0);
    std::vector<std::uint8_t> oldMoovField(moovField.size());
    std::vector<std::uint8_t> oldAtom(info.initial_size - info.title_pos);
    // The backup is complete and the stream flushed before the first direct write, so up to here a
    // failure needs no restoring.
    if (!readAt(file, moovFieldPos, oldMoovField) || !readAt(file, info.title_pos, oldAtom) ||
        std::fflush(file) != 0)
        return -3;

    const int fd = fileno(file);
    // A longer atom extends the file by itself; only a shorter one needs the cut. With a title
    // atom at 4900 in a file of 5000 bytes, a new atom of 80 bytes cuts it to 4980, and one of 120
    // lets it grow to 5020.
    if (writeAt(fd, moovFieldPos, moovField) && writeAt(fd, info.title_pos, atom) &&
        (newEnd >= info.initial_size || ftruncate(fd, static_cast<off_t>(newEnd)) == 0)) {
        info.current_size = newEnd;
        return 0;
    }

    // Put the file back as it was: the old bytes and the old length. Should this fail
    // as well, nothing more can be done; the failure is reported either way.
    info.current_size = info.initial_size;
    // Each step is tried whatever became of the one before. The cut matters when a longer atom was
    // partly written past the old end.
    writeAt(fd, moovFieldPos, oldMoovField);
    writeAt(fd, info.title_pos, oldAtom);
    [[maybe_unused]] const int cut = ftruncate(fd, static_cast<off_t>(info.initial_size));
    return -3;
}

} // namespace tagwright
