#include "platform/quicktime/FlattenMovie.h"

namespace qt {

OSErr FlattenMovieFile(const std::string &, const std::string &, std::string *message) {
    if (message)
        *message = "not yet";
    return invalidMovie;
}

} // namespace qt
