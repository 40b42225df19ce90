#include "platform/quicktime/MovieExport.h"

namespace qt {

OSErr ExportMovieToFile(const Movie &, const std::string &, const ExportSettings &, std::vector<std::string> &,
                        const std::atomic<bool> *) {
    return codecErr;
}

} // namespace qt
