#include "platform/quicktime/MoviesError.h"

namespace qt {

namespace {
thread_local OSErr lastError = noErr;
}

OSErr GetMoviesError() {
    return lastError;
}

void SetMoviesError(OSErr err) {
    lastError = err;
}

} // namespace qt
