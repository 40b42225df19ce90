#include "media/iTunesController.h"

#include "platform/musiclibrary/MusicLibrary.h"

namespace iTunesController {

namespace {
std::int32_t add(const OrlanLapper::Item &file, const std::string &source) {
    if (!file)
        return 0;
    return musiclibrary::library().AddFile(file->POSIXPath(), source);
}
} // namespace

bool LaunchiTunes() {
    return musiclibrary::library().Launch();
}

std::int32_t AddFileToLibrary(const OrlanLapper::Item &file) {
    return add(file, "");
}

std::int32_t AddFileToSource(const OrlanLapper::Item &file, const std::string &sourceName) {
    return add(file, sourceName);
}

} // namespace iTunesController
