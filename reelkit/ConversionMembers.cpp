// The members that turn a movie or a media file into a file on disk: save,
// update, flatten, export and import, and making a movie active.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "reelkit/Classes.h"
#include "reelkit/Conversions.h"
#include "reelkit/Members.h"

namespace reelkit {

namespace {

// The exporter that stands for a file type when the caller gives none.
qt::OSType exporterForFileType(qt::OSType fileType) {
    switch (fileType) {
    case qt::FourCC("3gp2"):
    case qt::FourCC("3gpp"):
    case qt::FourCC("3gp "):
        return qt::FourCC("3gpp");
    case qt::FourCC("mpg4"):
    case qt::FourCC("mp4 "):
    case qt::FourCC("M4V "):
        return qt::FourCC("mpg4");
    case qt::FourCC("MooV"):
        return qt::FourCC("MooV");
    default:
        return fileType;
    }
}

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// The exporter: the caller's (userComp's component, none when it has none),
// or when the caller gives no userComp the default exporter of subType, kept
// in owned.
qt::ComponentInstance *exporterOf(REALobject userComp, qt::OSType subType,
                                  std::unique_ptr<qt::ComponentInstance> &owned) {
    if (userComp)
        return ComponentOf(userComp);
    owned = qt::OpenDefaultComponent(qt::MovieExportType, subType);
    return owned.get();
}

// A failure the plug-in finds itself, kept as the toolbox's last error too.
Int failure(qt::OSErr err) {
    qt::SetMoviesError(err);
    return StatusValue(err);
}

} // namespace

Int QrnSaveAsMovie(REALfolderItem self, REALmovie m) {
    const auto path = PathOf(self);
    qt::Movie *movie = MovieOf(m);
    if (!path || !movie)
        return qt::paramErr;
    // A self-contained movie file: the record first, then all the media data.
    return StatusValue(movie->FlattenMovieData(1, *path));
}

Int QrnUpdateResource(REALfolderItem self, REALmovie m) {
    const auto path = PathOf(self);
    qt::Movie *movie = MovieOf(m);
    if (!path || !movie)
        return qt::paramErr;
    qt::OSErr err = qt::noErr;
    if (!qt::Movie::OpenMovieFile(*path, &err))
        return StatusValue(err);
    // The movie is written beside the file and then takes its place, so the
    // file it was read from can be the one rewritten.
    std::string temporary = *path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(qt::ioErr);
    ::close(fd);
    err = movie->FlattenMovieData(1, temporary);
    std::error_code ec;
    if (err == qt::noErr) {
        std::filesystem::rename(temporary, *path, ec);
        if (ec)
            err = qt::ioErr;
    }
    if (err != qt::noErr)
        std::filesystem::remove(temporary, ec);
    return failure(err);
}

Int QrnFlattenQrnMovieData(REALfolderItem self, REALmovie m) {
    const auto path = PathOf(self);
    qt::Movie *movie = MovieOf(m);
    if (!path || !movie)
        return qt::paramErr;
    return StatusValue(movie->FlattenMovieData(1, *path));
}

Int QrnFlattenQrnMovieData2(REALmovie self, Int movieFlattenFlags, REALfolderItem outputFile, REALstring, Int,
                            Int) {
    const auto path = PathOf(outputFile);
    qt::Movie *movie = MovieOf(self);
    if (!path || !movie)
        return qt::paramErr;
    return StatusValue(movie->FlattenMovieData(movieFlattenFlags, *path));
}

void QrnSetMovieActive(REALmovie self, bool act) {
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMovieActive(act);
}

Int QrnConvertMovieToFile1(REALmovie self, REALfolderItem outputFile, REALstring fileType, REALstring, Int,
                           Int, REALobject userComp) {
    const auto path = PathOf(outputFile);
    qt::Movie *movie = MovieOf(self);
    if (!path || !movie)
        return qt::paramErr;
    std::unique_ptr<qt::ComponentInstance> owned;
    qt::ComponentInstance *ci =
        exporterOf(userComp, exporterForFileType(REALstringToOSType(fileType)), owned);
    return ci ? StatusValue(ci->MovieExportToFile(*movie, *path)) : failure(qt::badComponentType);
}

Int QrnConvertFileToMovieFile1(REALfolderItem self, REALfolderItem outputFile, REALstring, Int, Int flags,
                               REALobject userComp) {
    const auto input = PathOf(self);
    const auto output = PathOf(outputFile);
    if (!input || !output)
        return qt::paramErr;
    qt::OSErr err = qt::noErr;
    std::unique_ptr<qt::Movie> movie = qt::Movie::OpenMovieFile(*input, &err);
    if (!movie)
        return StatusValue(err);

    std::unique_ptr<qt::ComponentInstance> owned;
    qt::ComponentInstance *ci = exporterOf(userComp, qt::FourCC("MooV"), owned);
    if (!ci)
        return failure(qt::badComponentType);
    std::string destination = *output;
    constexpr Int kShowUserSettingsDialog = 2;
    if (flags & kShowUserSettingsDialog) {
        // The dialog picks the format, its settings and the file to write.
        qt::ExportDialogRequest request;
        request.subType = ci->Description().componentSubType;
        request.exporterName = ci->Description().name;
        request.moviePath = *input;
        request.settings = ci->Settings();
        request.askDestination = true;
        request.destination = *output;
        if (!qt::RunExportDialog(request))
            return failure(qt::userCanceledErr);
        if (request.subType != ci->Description().componentSubType) {
            ci = exporterOf(nullptr, request.subType, owned);
            if (!ci)
                return failure(qt::badComponentType);
        }
        ci->SetSettings(request.settings);
        if (!request.destination.empty())
            destination = request.destination;
    }
    // Deleting the current file must never delete the movie being read.
    if (sameFile(destination, *input))
        return failure(qt::fBsyErr);
    return StatusValue(ci->MovieExportToFile(*movie, destination));
}

} // namespace reelkit
