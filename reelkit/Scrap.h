#pragma once
// The movie scrap. Linux has no system scrap that holds movies, so the plug-in
// keeps its own: a copy of the last movie put on it, for this process only.
// Any thread may use it.
#include <memory>

#include "platform/quicktime/Movie.h"

namespace reelkit {

// Puts a copy of movie on the scrap; noErr.
qt::OSErr PutMovieOnScrap(const qt::Movie &movie);
// A copy of the movie on the scrap; null with noMovieFound when it is empty.
std::unique_ptr<qt::Movie> NewMovieFromScrap();
// The movie on the scrap as it is now, to look at; null when it is empty.
std::shared_ptr<const qt::Movie> ScrapMovie();

} // namespace reelkit
