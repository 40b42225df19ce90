/*
 * Keeps the last error and the waiting warning lines in thread_local variables, so one thread
 * never sees another's.
 */
#include "platform/quicktime/MoviesError.h"

namespace qt {

namespace {
thread_local OSErr lastError = noErr;
thread_local std::vector<std::string> warnings;
} // namespace

OSErr GetMoviesError() {
    return lastError;
}

void SetMoviesError(OSErr err) {
    lastError = err;
}

void AddMoviesWarnings(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
        if (warnings.size() == kMaxMoviesWarnings)
            warnings.erase(warnings.begin());
        warnings.push_back(line);
    }
}

std::vector<std::string> TakeMoviesWarnings() {
    std::vector<std::string> out;
    // The swap hands over the lines and leaves the list empty in one step.
    out.swap(warnings);
    return out;
}

} // namespace qt
