#pragma once
// The esds patcher: rewrites fields of the audio elementary stream descriptor
// of an MP4/3GPP file (version and flags, ES_ID, stream priority byte, stream
// type byte, decoder buffer size, maximum and average bit rate) without
// changing the size of anything.
//
//   ZADADevedez IN [OUT] [-<a|v><key> VALUE]...
//
// Without OUT the input is patched in place; with OUT the input is copied to a
// temporary file beside OUT, the copy is patched and renamed to OUT, so a
// failure never leaves a half-written file in place of a good one. Every patch
// first checks that the bytes it replaces are those read from the input. An option
// takes effect only after the input, and only when the input holds a
// descriptor of its kind. Keys: vf (version and flags), id (ES_ID), sp (stream
// priority byte), ef (stream type byte), bs (buffer size), mb / ab / b
// (maximum / average / both bit rates, in kbit/s).
//
// The walk reads only the input's movie record (memory grows with it, not
// with the media data) and bounds every size and offset by the enclosing atom
// and the file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OrlanLapperBinary.h"
#include "tools/EsdsData.h"
#include "tools/ToolCommandLine.h"

namespace tools {

class CZadaDevedez : public ToolObject, protected ToolCommandLine {
public:
    // The whole command line; element 0 is the tool's path.
    explicit CZadaDevedez(const std::string &line);
    explicit CZadaDevedez(std::vector<std::string> args);

    // Runs the tool once: 0 when done (also when nothing had to change), 1 when
    // the input is missing, cannot be read or is no movie, or the output
    // cannot be written.
    std::int32_t DoZadaDevedez();
    std::int32_t Run() override { return DoZadaDevedez(); }

protected:
    enum class WalkResult { Movie, NotMovie, CannotRead };

    // Parses the esds atom whose header the stream has just passed; size is
    // the atom's size, already checked to lie inside its sample entry.
    void CheckEsds(fw::BinaryStream &stream, std::int64_t size);
    // Walks the atoms from the stream's position up to end (depth counts the
    // containers entered).
    void SearchEsds(fw::BinaryStream &stream, std::int64_t end, int depth);
    // Opens the input and walks the whole file.
    WalkResult SearchEsds();
    // Writes the changed descriptors into outFile in place; on a failed write
    // the bytes written so far are put back. False when nothing could be
    // written or the file no longer holds the descriptors that were read.
    bool ReplaceEsds();

    // 0: video descriptor to write, 1: audio descriptor to write,
    // 2: video descriptor read from the input, 3: audio descriptor read.
    std::array<std::optional<CEsdsData>, 4> esds;
    OrlanLapper::Item inFile;
    OrlanLapper::Item outFile;
    std::string mHdlr;

private:
    struct Patch {
        std::int64_t Offset = 0;
        std::string Original;
        std::string Replacement;
    };

    std::vector<Patch> pendingPatches() const;
    // Writes the pending patches into target (see ReplaceEsds).
    bool patchFile(const fw::FolderItem &target) const;
    void readSoundDescription(fw::BinaryStream &stream, std::int64_t start, std::int64_t headerLength,
                              std::int64_t size);
    // Copies the input to a temporary file beside outFile, patches the copy
    // and renames it to outFile; on failure (or a stop) the temporary file is
    // removed.
    bool writePatchedCopy();
    // Copies the input into target (an empty file) in pieces; false on a
    // failure or a stop.
    bool copyInput(const std::string &target) const;
    // The end of a stopped run: its line and kStoppedResult.
    std::int32_t stopped() const;

    bool mMovieSeen = false;
};

} // namespace tools
