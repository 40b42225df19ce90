#pragma once
// Export: the movie transcoded in process (libavcodec, libswscale,
// libswresample) into the container of the exporter's format, with the codecs,
// size, rate and bit rates of its settings. The system's libraries have no
// AMR encoder: AMR settings export AAC with a warning line. The output is
// written to a temporary file beside it and renamed only on success, so a
// failed export never replaces an existing file. A movie whose samples run
// past the end of its file (a file cut short) fails with invalidMovie.
// The movie's name (GetMovieName) becomes the output's title.
#include <atomic>
#include <string>
#include <vector>

#include "platform/quicktime/ExportSettings.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

// warnings gets "A>" lines. cancel, when given, is polled between packets; a
// cancelled export gives userCanceledErr.
OSErr ExportMovieToFile(const Movie &movie, const std::string &outputPath, const ExportSettings &settings,
                        std::vector<std::string> &warnings, const std::atomic<bool> *cancel = nullptr);

} // namespace qt
