/*
 * Loads the FFmpeg module on first use and forwards the calls that need it through its function
 * table. Libav does the loading once and keeps either the table or the reason it failed; the other
 * functions ask it for the table and answer with an empty result or an error code when there is
 * none.
 */
#include "platform/quicktime/LibavBackend.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/quicktime/MovieExport.h"
#include "platform/quicktime/MoviePicture.h"

namespace qt {

namespace {

// The module beside this library.
std::string modulePath() {
    // Asks the loader which file holds Libav itself: "/opt/app/libx.so" leads to "/opt/app/" plus
    // the module's name. Without a directory the bare name is left to the loader's search.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&Libav), &info) == 0 || !info.dli_fname)
        return kLibavModule;
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? kLibavModule : self.substr(0, slash + 1) + kLibavModule;
}

} // namespace

const LibavFunctions *Libav(std::string *error) {
    static std::once_flag once;
    static const LibavFunctions *functions = nullptr;
    static std::string why;
    // Concurrent first callers wait here until the load is done. A failure is kept too: later
    // calls get the same reason and do not try again.
    std::call_once(once, [] {
        const std::string path = modulePath();
        // Stays loaded for the rest of the run.
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *reason = ::dlerror();
            why = reason ? reason : "cannot load " + path;
            return;
        }
        const auto entry = reinterpret_cast<LibavEntry>(::dlsym(module, kLibavEntry));
        functions = entry ? entry() : nullptr;
        if (!functions)
            why = path + ": no " + kLibavEntry;
    });
    if (!functions && error)
        *error = why;
    return functions;
}

std::optional<MovieMetadata> ReadMovieMetadata(const std::string &path, const OpenLimits &limits) {
    // No reason is asked for, so a module that cannot be loaded looks the same as a file that
    // gives no metadata.
    const LibavFunctions *f = Libav();
    return f ? f->readMovieMetadata(path, limits) : std::nullopt;
}

std::optional<Picture> DecodePicture(const std::string &path, int streamIndex, double seconds) {
    const LibavFunctions *f = Libav();
    return f ? f->decodePicture(path, streamIndex, seconds) : std::nullopt;
}

OSErr ExportMovieToFile(const Movie &movie, const std::string &outputPath, const ExportSettings &settings,
                        std::vector<std::string> &warnings, const std::atomic<bool> *cancel) {
    std::string why;
    const LibavFunctions *f = Libav(&why);
    if (!f) {
        warnings.push_back("A>Export: FFmpeg's libraries cannot be loaded: " + why);
        // The error is set here as well as returned, since the module's own export never runs.
        SetMoviesError(codecErr);
        return codecErr;
    }
    return f->exportMovieToFile(movie, outputPath, settings, warnings, cancel);
}

} // namespace qt
