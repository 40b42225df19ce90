// Delivery of a good output to the music library (output type 2) or an iPod
// (3, the one the job names), with the job's tags written into the new track,
// and the removal of the output afterwards when the preferences ask for it.
#include <exception>
#include <string>

#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunSteps.h"
#include "media/VideoKind.h"
#include "media/iTunesController.h"
#include "platform/musiclibrary/MusicLibrary.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"

namespace runhalf {

namespace {

// Only an id other than 0 and -1 says that the file was added.
bool added(std::int32_t id) {
    return id != 0 && id != -1;
}

void removeWhenAsked(const fw::FolderItem &file) {
    if (Globals::gPref && Globals::gPref->mRmAfterAddedToiTunes)
        file.Delete(); // a failure is not reported
}

// An add that did not happen: where to and why into the log, and the job
// fails so that whoever sent it can tell; the output stays where it is.
void deliveryFailed(cWin &w, CConvSetting &job, const std::string &where, const std::string &why) {
    Log(w, where + "に追加できませんでした...");
    Log(w, why);
    FailDelivery(w, job);
}

} // namespace

void FailDelivery(cWin &w, CConvSetting &job) {
    job.ErrNum = engine::ErrDeliveryFailed;
    job.ErrStr = engine::kErrStrDeliveryFailed;
    Log(w, std::to_string(job.ErrNum), job.ErrStr + " Error#");
}

bool DeliverToLibrary(cWin &w, CConvSetting &job, const fw::FolderItem &file) {
    if (job.OutputType == 2) {
        if (!iTunesController::LaunchiTunes()) {
            deliveryFailed(w, job, "iTune", "ミュージックライブラリを開けません");
            return true;
        }
        std::string failure;
        const std::int32_t id = iTunesController::AddFileToLibrary(file, &failure);
        if (!added(id)) {
            deliveryFailed(w, job, "iTune", failure);
            return true;
        }
        Log(w, "iTuneに追加しました...");
        w.SetITTrackData(id, "");
        removeWhenAsked(file);
        return true;
    }
    if (job.OutputType == 3) {
        // The job's own choice: a job made in the window took the window's
        // iPod field, a job file names its iPod itself.
        const std::string &name = job.iPodName;
        if (name.empty()) {
            deliveryFailed(w, job, "iPod", "追加するiPodの名前が空です");
            return true;
        }
        if (!iTunesController::LaunchiTunes()) {
            deliveryFailed(w, job, name, "ミュージックライブラリを開けません");
            return true;
        }
        std::string failure;
        const std::int32_t id = iTunesController::AddFileToSource(file, name, &failure);
        if (!added(id)) {
            deliveryFailed(w, job, name, failure);
            return true;
        }
        Log(w, name + "に追加しました...");
        w.SetITTrackData(id, name);
        removeWhenAsked(file);
        return true;
    }
    return false;
}

} // namespace runhalf

void cWin::SetITTrackData(std::int32_t trackID, const std::string &sourceName) {
    if (tccs)
        SetITTrackDataAS(trackID, sourceName);
}

void cWin::SetITTrackDataAS(std::int32_t trackID, const std::string &sourceName) {
    try {
        if (!tccs)
            return;
        const CConvSetting &job = *tccs;
        musiclibrary::TrackData data;
        // The tags in their order, each logged when it is given.
        const struct {
            const std::string &value;
            std::string *field;
            const char *line;
        } tags[] = {
            {job.mTitle, &data.name, "タイトルを設定..."},
            {job.mArtist, &data.artist, "アーティスト名を設定..."},
            {job.mAlbum, &data.album, "アルバム名を設定..."},
            {job.mGenre, &data.genre, "ジャンルを設定..."},
            {job.mYear, &data.year, "年を設定..."},
            {job.mTrackNumber, &data.trackNumber, "トラック番号を設定..."},
            {job.mTrackCount, &data.trackCount, "トラック数を設定..."},
        };
        for (const auto &t : tags) {
            if (t.value.empty())
                continue;
            runhalf::Log(*this, t.line);
            *t.field = t.value;
        }
        data.videoKind = VideoKind::WordFor(job.mVideoType);
        if (!data.videoKind.empty())
            runhalf::Log(*this, "ビデオタイプを設定...");
        // The values go to the library as data, never as the text of a script or command.
        musiclibrary::library().WriteTrackData(trackID, sourceName, data);
    } catch (...) {
        LogHandlerFailure(*this, "SetITTrackDataAS");
    }
}
