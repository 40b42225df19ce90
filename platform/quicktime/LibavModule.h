#pragma once
// The functions of the FFmpeg module (LibavBackend.h), as the module defines
// them. Only the module's own sources include this.
#include "platform/quicktime/LibavBackend.h"

namespace qt::libav {

std::optional<MovieMetadata> ReadMovieMetadata(const std::string &path, const OpenLimits &limits);
std::optional<Picture> DecodePicture(const std::string &path, int streamIndex, double seconds);
OSErr ExportMovieToFile(const Movie &movie, const std::string &outputPath, const ExportSettings &settings,
                        std::vector<std::string> &warnings, const std::atomic<bool> *cancel);
OSErr ReadMovieStreams(const std::string &path, MovieStreams &streams);
OSErr ProbeMovieStreams(const std::string &path, MovieStreams &streams);
std::vector<ComponentDescription> LibraryComponents();

} // namespace qt::libav
