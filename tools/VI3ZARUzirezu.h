#pragma once
// The QuickTime export and flatten tool: turns a movie file into another
// movie file through the movie plug-in (ReelKit), loaded from the program's
// folder and bound by its members' declaration texts.
//
//   VI3ZARUzirezu inFile                      export, format and file chosen in a dialog
//   VI3ZARUzirezu inFile outFile              export with the exporter's settings dialog
//   VI3ZARUzirezu inFile outFile -f           flatten: movie record before the media data
//   VI3ZARUzirezu inFile outFile -c ini -t type   export with settings from an INI
//
// "-n title" gives an export's output that title (the movie's name), where
// its container holds one; flattening and the input-only export leave it.
//
// DoVI3ZARUzirezu returns the job error number: 0 done; 1 a command line it
// cannot use (the usage and the exporter list are shown, then an "A>" line
// naming the fault, the run's last line); -1 no exporter of
// the chosen subtype; -2 the settings dialog was cancelled (or no dialog can
// be shown); any other value is the movie toolbox's status: -43 a missing
// input, -2048 an input that is no movie, -47 an output that is the input,
// -2010 a movie that cannot be read to its end, -128 an export or flattening
// ended by the step's stop, ...; -50 when the plug-in cannot be loaded or lacks
// a member the tool needs.
//
// After an export or a flattening the input's creation time is written into
// the output's movie, track and media headers (each by its version). The
// output is written beside its place and renamed there only on success, so a
// failed or cancelled run never replaces an existing file.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/TINIFile.h"
#include "platform/framework/BinaryStream.h"
#include "platform/framework/PluginHost.h"
#include "tools/ToolCommandLine.h"
#include "tools/VI3ZARUzirezuPlugin.h"

namespace tools {

// Shows the component list window filtered to a component type; installed by
// the program's window layer. Called on the tool's thread; the installer
// brings the window to the event-loop thread.
using ComponentListShower = std::function<void(const std::string &filter)>;
void SetComponentListShower(ComponentListShower shower);

class CVI3ZARUzirezu : public ToolObject, protected ToolCommandLine {
public:
    explicit CVI3ZARUzirezu(const std::string &line);
    explicit CVI3ZARUzirezu(std::vector<std::string> args);

    static constexpr const char *kVersion = "0.08";

    // Writes the children of parent (and everything below them) in container,
    // a QTAtomContainerQRN of the plug-in, as the children of section.
    void WriteAllAtom(TINIFile &ini, REALobject container, std::int32_t parent, const std::string &section);
    // Inserts the atom that section describes under parent, then its child
    // sections below it. Child counts and data sizes are bounded by what the
    // file holds.
    void ReadAllAtom(TINIFile &ini, REALobject container, std::int32_t parent, const std::string &section);
    void QT3GPP_ListType();
    std::int32_t QT3GPP_SimpleConvertMovieToFile(const std::string &input);
    std::int32_t QT3GPP_ConvertMovieToFile(const std::string &input, const std::string &output,
                                           const std::string &ini);
    std::int32_t QT3GPP_Flatten(const std::string &input, const std::string &output);
    // Walks the atoms from the stream's position over length bytes; reading,
    // returns the creation time of the last movie header; writing, sets the
    // creation and modification times of every movie, track and media header
    // to time, each in its header's own width (32 bits in version 0, 64 in
    // version 1).
    std::uint64_t ScanWriteCreationTime(bool write, fw::BinaryStream &stream, std::uint64_t length,
                                        std::uint64_t time);
    std::int32_t DoVI3ZARUzirezu();
    std::int32_t Run() override { return DoVI3ZARUzirezu(); }
    void CopyCreationTime(const std::string &from, const std::string &to);

    // The exporter's subtype as a four-character code.
    std::int32_t DialogType = 0;

private:
    // The plug-in's members; null (and a line saying why) when it cannot be
    // loaded or does not fit.
    const ReelKitMembers *reelKit();
    // The input opened as a movie (as the framework's FolderItem.OpenAsMovie
    // does) and handed to the plug-in, and the plug-in's members; null, with
    // a line saying why and err set, when either is missing.
    const ReelKitMembers *openMovie(const std::string &input, fw::MovieRef &movie, std::int32_t &err);
    void usage();
    int scan(bool write, fw::BinaryStream &stream, std::uint64_t start, std::uint64_t length,
             std::uint64_t &time, int depth);
    void indexSections(const TINIFile &ini);

    // Child indexes of each section, from the section names the file holds.
    std::map<std::string, std::set<std::int32_t>> mChildIndex;
    int mReadDepth = 0;
    // The name given with -n for the movies the run opens; empty: none.
    std::string mMovieName;
    const ReelKitMembers *mReelKit = nullptr;
};

} // namespace tools
