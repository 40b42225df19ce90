#pragma once
// The members of the movie plug-in (ReelKit) that the QuickTime tool runs,
// bound through the program's plug-in host by their full declaration texts.
// The tool does its exports, settings and flattening only through these.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/framework/PluginHost.h"

namespace tools {

struct ReelKitMembers {
    using Int = std::int32_t;

    // QTAtomContainerQRN (its constructor and destructor run through the host).
    Int (*QTInsertChild)(REALobject, Int parentAtom, Int atomType, Int atomid, Int index, Int dataSize,
                         REALmemoryBlock data) = nullptr;
    Int (*QTNextChildAnyType)(REALobject, Int parentAtom, Int currentChild) = nullptr;
    Int (*QTGetAtomTypeAndID)(REALobject, Int atom, Int typeOrID) = nullptr;
    Int (*QTGetAtomType)(REALobject, Int atom) = nullptr;
    Int (*QTGetAtomID)(REALobject, Int atom) = nullptr;
    REALmemoryBlock (*QTGetAtomDataPtr)(REALobject, Int atom) = nullptr;

    // ComponentInstanceQRN (its destructor runs through the host).
    void (*Constructor)(REALobject, REALstring componentType, REALstring componentSubType) = nullptr;
    void (*MovieExportSetSettingsFromAtomContainer)(REALobject, REALobject settings) = nullptr;
    void (*MovieExportGetSettingsAsAtomContainer)(REALobject, REALobject settings) = nullptr;
    bool (*MovieExportDoUserDialog)(REALobject, REALmovie theMovie, Int onlyThisTrack, double startTime,
                                    double duration) = nullptr;
    bool (*MovieExportDoUserDialogWhole)(REALobject, REALmovie theMovie, Int onlyThisTrack) = nullptr;

    // FolderItem and Movie.
    Int (*ConvertFileToMovieFileQRN)(REALfolderItem, REALfolderItem outputFile, REALstring creator,
                                     Int scriptTag, Int flags, REALobject userComp) = nullptr;
    Int (*FlattenMovieDataQRN)(REALmovie, Int movieFlattenFlags, REALfolderItem outputFile,
                               REALstring creator, Int scriptTag, Int createMovieFileFlags) = nullptr;
    Int (*ConvertMovieToFileQRN)(REALmovie, REALfolderItem outputFile, REALstring fileType,
                                 REALstring creator, Int scriptTag, Int flags, REALobject userComp) = nullptr;
    void (*SetMovieActiveQRN)(REALmovie, bool act) = nullptr;
};

// Binds the tool's members from what host has registered; none when a class
// or member is missing or its declaration does not fit, with error naming it.
std::optional<ReelKitMembers> BindReelKit(const fw::PluginHost &host, std::string &error);

// ReelKit loaded from the program's folder (once per process) and its members
// bound; null with the reason in error when the plug-in cannot be loaded or
// does not fit. The host's "REALenterMovies" entry is set to start the movie
// toolbox first, unless something else was installed. Safe from several
// threads at once.
const ReelKitMembers *LoadReelKit(std::string &error);
// Tests: forgets the bound members, so that the next LoadReelKit loads and
// binds again (from the program folder as it is then).
void ForgetReelKit();

} // namespace tools
