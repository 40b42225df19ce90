/*
 * Routes each add or tag write by its source text: an empty source goes to the local folder's
 * index, other text is matched against the names of the mounted iPods and goes to the database at
 * that mount point. Callers come in through library(), which hands out the installed backend or,
 * when there is none, one SystemMusicLibrary kept for the life of the process. The installed
 * backend is shared state behind a single mutex.
 */
#include "platform/musiclibrary/MusicLibrary.h"

#include <mutex>
#include <optional>

#include "platform/musiclibrary/LocalLibrary.h"
#include "platform/musiclibrary/iPodDatabase.h"
#include "platform/musiclibrary/iPodVolumes.h"

namespace musiclibrary {

namespace {

std::mutex &backendMutex() {
    static std::mutex m;
    return m;
}
// Touch this only while holding backendMutex(). It starts out null, which makes library() answer
// the system backend.
std::shared_ptr<MusicLibrary> &installed() {
    static std::shared_ptr<MusicLibrary> backend;
    return backend;
}

// The mount point of the first iPod whose display name is source (the UTF-8
// text compared exactly).
std::optional<std::string> iPodNamed(const std::string &source) {
    // The volumes are listed anew on each call, so no mount point is remembered between an add and
    // the later tag write.
    for (const iPodVolumes::Volume &v : iPodVolumes::FindiPods(iPodVolumes::MountedVolumeRoots()))
        if (v.name == source)
            return v.root;
    return std::nullopt;
}

} // namespace

MusicLibrary &library() {
    static SystemMusicLibrary system;
    std::lock_guard lock(backendMutex());
    if (const std::shared_ptr<MusicLibrary> &b = installed())
        return *b;
    return system;
}

void setLibrary(std::shared_ptr<MusicLibrary> backend) {
    std::lock_guard lock(backendMutex());
    installed() = std::move(backend);
}

bool SystemMusicLibrary::Launch() {
    return LocalLibrary::DefaultFolder().has_value();
}

AddResult SystemMusicLibrary::AddFile(const std::string &path, const std::string &source) {
    AddResult r;
    if (source.empty()) {
        if (const std::optional<std::string> folder = LocalLibrary::DefaultFolder())
            r.id = LocalLibrary(*folder).Add(path, &r.failure);
        else
            r = {-1, "ミュージックフォルダがありません"};
    } else if (const std::optional<std::string> mountPoint = iPodNamed(source)) {
        r.id = ipod::AddTrack(*mountPoint, path, &r.failure);
    } else {
        r = {-1, "\"" + source + "\"という名前のiPodはマウントされていません"};
    }
    // The id decides success, so text left in failure is dropped once a track exists.
    if (r.id > 0)
        r.failure.clear();
    return r;
}

bool SystemMusicLibrary::WriteTrackData(std::int32_t id, const std::string &source, const TrackData &data) {
    if (source.empty()) {
        const std::optional<std::string> folder = LocalLibrary::DefaultFolder();
        return folder && LocalLibrary(*folder).Write(id, data);
    }
    const std::optional<std::string> mountPoint = iPodNamed(source);
    return mountPoint && ipod::WriteTrack(*mountPoint, id, data);
}

} // namespace musiclibrary
