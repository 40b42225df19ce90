#include "reelkit/Scrap.h"

#include <mutex>

namespace reelkit {

namespace {
std::mutex gScrapLock;
// The movie on the scrap; guarded by gScrapLock. It is replaced whole and
// never changed in place, so a reader may keep what it took after the lock
// is released.
std::shared_ptr<const qt::Movie> gScrap;
} // namespace

qt::OSErr PutMovieOnScrap(const qt::Movie &movie) {
    auto copy = std::make_shared<const qt::Movie>(movie);
    {
        const std::lock_guard<std::mutex> lock(gScrapLock);
        gScrap.swap(copy);
    } // the movie replaced goes here, outside the lock
    qt::SetMoviesError(qt::noErr);
    return qt::noErr;
}

std::shared_ptr<const qt::Movie> ScrapMovie() {
    const std::lock_guard<std::mutex> lock(gScrapLock);
    return gScrap;
}

std::unique_ptr<qt::Movie> NewMovieFromScrap() {
    const std::shared_ptr<const qt::Movie> scrap = ScrapMovie();
    if (!scrap) {
        qt::SetMoviesError(qt::noMovieFound);
        return nullptr;
    }
    qt::SetMoviesError(qt::noErr);
    return std::make_unique<qt::Movie>(*scrap);
}

} // namespace reelkit
