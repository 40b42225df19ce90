#pragma once
// The file layer of tagwright: the PSP title atom (a "uuid" atom of extended type
// USMT holding an MTDT entry list, the last child of moov) and the VPRF code of the
// top-level PSP profile atom (extended type PROF).
//
// The file is never loaded whole. Every size and offset read from it is bounded by
// its enclosing atom and by the file size, so a malformed file ends a walk instead of
// sending it outside the file, round in circles, or into a huge allocation.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace tagwright {

using FourCC = std::array<std::uint8_t, 4>;

// One entry of the MTDT list. The title is the entry of type 1, UTF-16 big-endian.
struct mtdt_entry {
    std::uint16_t length = 0; // counts the 10 header bytes and the text
    std::uint32_t type = 0;
    std::array<std::uint8_t, 4> lang_enc{}; // language and encoding, kept as read
    std::vector<std::uint8_t> text;         // length - 10 bytes
};

struct uuid_atom {
    std::uint32_t atom_size = 0;
    FourCC atom_type{'u', 'u', 'i', 'd'};
    std::array<std::uint8_t, 16> ext_type{};
    std::uint32_t mtdt_size = 0;
    FourCC mtdt_tag{};
    std::uint16_t entry_count = 0;
    std::optional<std::vector<mtdt_entry>> entries; // none until read
};

struct mp4_info {
    std::uint64_t initial_size = 0; // the file's size when it was parsed
    std::uint64_t current_size = 0; // end of the last byte written by a rewrite
    std::uint64_t moov_pos = 0;
    std::uint64_t moov_size = 0; // the whole atom; may use the 64-bit size form
    unsigned moov_header = 8;    // 8, or 16 for the 64-bit size form
    std::uint64_t title_pos = 0; // position of the PSP title atom
    uuid_atom uuid;
    bool found = false; // the file has a usable PSP title atom
};

// The 16-byte extended types; both share the 12 bytes after the tag.
extern const std::array<std::uint8_t, 16> kTitleExtType;   // "USMT" ...
extern const std::array<std::uint8_t, 16> kProfileExtType; // "PROF" ...

// The longest entry a 16-bit entry length can describe, and the bytes of an
// entry before its text (length, type, language and encoding).
constexpr std::size_t kMaxEntryLength = 0xFFFF;
constexpr std::size_t kEntryHeaderBytes = 10;

// Big-endian readers: a short read gives none (32/64 bits) or -1 (16 bits).
std::optional<std::uint32_t> getUINT32(std::FILE *file);
std::optional<std::uint64_t> getUINT64(std::FILE *file);
int getUINT16(std::FILE *file);
// Big-endian writers into the bytes of an atom being built; the atom then reaches the
// file in one checked write.
void putUINT32(std::vector<std::uint8_t> &out, std::uint32_t value);
void putUINT16(std::vector<std::uint8_t> &out, std::uint16_t value);

// Walks sibling atoms from the file's current position up to `limit` (the end of the
// enclosing atom or of the file). On 1 the file stands just after the header of the
// first atom of `type`; `position`, `size` (the whole atom) and `header` (8, or 16 for
// the 64-bit form) describe it. An atom of size 0, one smaller than its own header, or
// one that runs past `limit` ends the walk with 0.
int search_atom(std::FILE *file, const char *type, std::uint64_t limit, std::uint64_t &position,
                std::uint64_t &size, unsigned &header);

// Reads a PSP title atom whose 8-byte header was just read; `atom.atom_size` holds the
// atom's size from the walk and bounds every read. 1 when it is one, 0 when it is
// another kind of "uuid" atom or malformed (nothing kept then). The entries must fill
// the atom exactly, so it can be written back from its start without leaving a gap.
int check_uuid(std::FILE *file, uuid_atom &atom);

// Finds moov among the top-level atoms and the PSP title atom among moov's children.
// 0 (found tells whether a usable title atom is there), -1 no moov, -2 the title atom
// does not end the file, -3 a failed seek.
int parseMP4(std::FILE *file, mp4_info &info);

// The VPRF code of the top-level PSP profile atom: 0, -3 (short read, failed seek or a
// malformed record list) or -4 (no profile atom or no VPRF record). The file is back at
// its start afterwards.
int readVPRF(std::FILE *file, std::array<std::uint8_t, 4> &code);

// Releases the entries; harmless when they are already gone.
void free_uuid(uuid_atom &atom);

// Writes moov's size field and the whole title atom in place, then cuts the file
// (through its descriptor) to its new end when the atom shrank. Every seek, write,
// flush and the truncation are checked; on a failure the old bytes are written back,
// the file is cut to its first size and the result is -3. 0 on success, with
// current_size the new end. The stream is not read again afterwards: close it.
int replaceTitle(std::FILE *file, mp4_info &info);

} // namespace tagwright
