/*
 * Passes both ways of adding a file through one helper, which turns the library's answer into an
 * id and a failure text.
 */
#include "media/iTunesController.h"

#include "platform/musiclibrary/MusicLibrary.h"

namespace iTunesController {

namespace {
// An empty source stands for the library itself. Without a file the library is not called;
// otherwise failure is overwritten even when the file was added.
std::int32_t add(const OrlanLapper::Item &file, const std::string &source, std::string *failure) {
    if (!file) {
        if (failure)
            *failure = "追加するファイルがありません";
        return 0;
    }
    musiclibrary::AddResult r = musiclibrary::library().AddFile(file->POSIXPath(), source);
    if (failure)
        *failure = std::move(r.failure);
    return r.id;
}
} // namespace

bool LaunchiTunes() {
    return musiclibrary::library().Launch();
}

std::int32_t AddFileToLibrary(const OrlanLapper::Item &file, std::string *failure) {
    return add(file, "", failure);
}

std::int32_t AddFileToSource(const OrlanLapper::Item &file, const std::string &sourceName,
                             std::string *failure) {
    return add(file, sourceName, failure);
}

} // namespace iTunesController
