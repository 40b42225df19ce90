#include "reelkit/Scrap.h"

namespace reelkit {

namespace {
std::unique_ptr<qt::Movie> gScrap;
}

qt::OSErr PutMovieOnScrap(const qt::Movie &movie) {
    gScrap = std::make_unique<qt::Movie>(movie);
    qt::SetMoviesError(qt::noErr);
    return qt::noErr;
}

std::unique_ptr<qt::Movie> NewMovieFromScrap() {
    if (!gScrap) {
        qt::SetMoviesError(qt::noMovieFound);
        return nullptr;
    }
    qt::SetMoviesError(qt::noErr);
    return std::make_unique<qt::Movie>(*gScrap);
}

} // namespace reelkit
