#pragma once
// The atom rewriter's records: a stored file offset to correct, a table of
// them, an atom to insert, and one entry of the fragment index.
#include <cstdint>
#include <string>

// One offset field of the input that the output must carry corrected.
// Positions are input positions; the drifts say how far the field itself and
// the byte it points to moved in the output.
class AC_TDriftItem {
public:
    std::int64_t Pos = 0;      // input position of the field's first byte
    std::uint64_t Ptr = 0;     // the value the field holds in the input
    std::int64_t PosDrift = 0; // how far the field moves
    std::int64_t PtrDrift = 0; // how far the byte it points to moves
    // An 8-byte field (co64 entries, version-1 fragment index entries, the
    // base data offset of a track fragment) instead of a 4-byte one.
    bool Wide = false;
    // The field lies inside an atom the copy left out: it is not in the output
    // and must not be written.
    bool Dead = false;
    // Ptr is not the value the field holds in the input (the scan made a
    // relative offset absolute), so the field is written even when nothing
    // moved.
    bool Adjusted = false;
    // For an offset relative to a track fragment's base (a run's data offset,
    // an auxiliary information offset): the input position of that base; the
    // field is a signed distance of its width from it. -1 for a plain file
    // position.
    std::int64_t Origin = -1;
};

// A table of offset fields of the input (the entries of a chunk offset table
// or of a fragment index): Count fields of the same width, Stride bytes apart
// from Pos on. The fix-up reads the fields back from the output, where the
// copy wrote them unchanged, and corrects them there, so a table costs one
// record however many entries it has.
class AC_TDriftTable {
public:
    std::int64_t Pos = 0; // input position of the first field
    std::uint64_t Count = 0;
    std::uint64_t Stride = 4;
    bool Wide = false;         // 8-byte fields instead of 4-byte ones
    std::int64_t PosDrift = 0; // how far the table moves (all of it alike)
    bool Dead = false;         // inside an atom the copy left out
};

// One request to insert an atom.
class AC_TInsertItem {
public:
    // Container path that receives the atom: the separator, then each
    // container's type followed by the separator; the separator alone is the
    // top level.
    std::string InsertPos;
    // true: after the container's children; false: before them.
    bool Last = false;
    // The atom without its size field: four type bytes, then the payload.
    std::string Item;
};

// One fragment index entry: a movie fragment the copy wrote.
class AC_TMoofPos {
public:
    std::uint32_t Duration = 0;
    std::int32_t traf_num = 0;
    std::int32_t trun_num = 0;
    std::int32_t smpl_num = 0;
    std::int64_t Pos = 0; // output offset of the moof atom
};
