// Delivery of a good output to a portable player (output type 4): connect
// (asking once for the player to be attached), send the file with its tags
// on the device object's worker thread while the bar shows the progress,
// disconnect. The output stays where it is in every case. No player, a failed
// connection or a failed transfer ends the job with 112; a stop that really
// ended the transfer (StopTransfer) with the stop's number; a quit while the
// player is asked for with the quit's, and nothing of the delivery follows it.
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/run/MyNjbQRN.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/CConvSetting.h"

void MyNjbQRN::Event_WriteTrack(std::uint64_t, std::uint64_t, std::int32_t percent) {
    tw->ConvPBar->SetValue(percent);
    tw->LeftTimeST->SetText("MTPデバイスに転送しています...." + std::to_string(percent) + "%");
}

namespace runhalf {

namespace {

// The number a text begins with (0 when none), as the player's 32-bit field holds it.
std::uint32_t leadingNumber(const std::string &text) {
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'),
                                    std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(n);
}

// Step 9: whatever happened, the device object goes and the bar is reset.
void endSending(cWin &w, const std::function<void()> &then) {
    w.mNjb.reset();
    try {
        w.ConvPBar->SetValue(0);
        w.ConvPBar->SetMaximum(100);
        w.LeftTimeST->SetText("");
    } catch (const std::exception &) {
        LogHandlerFailure(w, "endSending");
    }
    then();
}

} // namespace

NjbTrackQrn PlayerTrack(const CConvSetting &job, const std::string &path, std::uint64_t size) {
    NjbTrackQrn track;
    track.SetFile(path, size, job.mTitle);
    if (!job.mArtist.empty())
        track.Artist = job.mArtist;
    if (!job.mAlbum.empty())
        track.Album = job.mAlbum;
    if (!job.mGenre.empty())
        track.Genre = job.mGenre;
    if (!job.mYear.empty())
        track.Year = leadingNumber(job.mYear);
    if (!job.mTrackNumber.empty())
        track.TrackNumber = leadingNumber(job.mTrackNumber);
    return track;
}

void SendToPlayer(cWin &w, CConvSetting &job, const fw::FolderItem &file, std::function<void()> then) {
    try {
        w.mNjb.reset();
        w.mNjb = std::make_shared<MyNjbQRN>(w);
    } catch (const std::exception &) {
        w.mNjb.reset();
    }
    if (!w.mNjb) {
        Log(w, "MTP関連エラー...");
        FailDelivery(w, job);
        endSending(w, then);
        return;
    }
    const std::shared_ptr<MyNjbQRN> device = w.mNjb;
    if (!device->Connect()) {
        const auto ask = [] {
            fw::MsgBox("MTPデバイス接続し、OKをクリックして下さい..."
                       "\nキャンセルする場合はそのままOKをクリックして下さい...");
        };
        const auto endNow = [&w, then] {
            Log(w, player::kTransferStopped);
            endSending(w, then);
        };
        if (!AskDuringFinish(w, ask, endNow))
            return; // the job has ended under the question
        device->Connect();
    }
    if (!device->isConnected()) {
        Log(w, "MTPデバイス接続に失敗しました...");
        FailDelivery(w, job);
        endSending(w, then);
        return;
    }
    Log(w, "MTPデバイスに接続しました...");
    const NjbTrackQrn track = PlayerTrack(job, file.POSIXPath(), static_cast<std::uint64_t>(file.Length()));
    cWin *pw = &w;
    cWinRunState &rs = w.RunState();
    rs.transferStopErrNum = 0;
    rs.transferStopErrStr.reset();
    const auto finished = [pw, device, then](bool ok) {
        cWinRunState &state = pw->RunState();
        const std::int32_t stopNum = std::exchange(state.transferStopErrNum, 0);
        const std::optional<std::string> stopText = std::exchange(state.transferStopErrStr, std::nullopt);
        if (!ok) {
            Log(*pw, "転送エラー...");
            if (!device->LastError().empty())
                Log(*pw, device->LastError());
            const bool stopped = stopNum != 0 && device->LastError() == player::kTransferStopped;
            if (pw->tccs && stopped) {
                pw->tccs->ErrNum = stopNum;
                if (stopText)
                    pw->tccs->ErrStr = *stopText;
            } else if (pw->tccs) {
                FailDelivery(*pw, *pw->tccs);
            }
        }
        device->Disconnect();
        Log(*pw, "MTPデバイス接続を解除しました...");
        endSending(*pw, then);
    };
    if (!device->SendTrack(track, finished))
        finished(false);
}

} // namespace runhalf

bool cWin::FinishDeliveryForQuit(std::int32_t errNum, const std::string &errStr) {
    cWinRunState &rs = RunState();
    struct Finishing {
        bool &flag;
        explicit Finishing(bool &f) : flag(f) { flag = true; }
        ~Finishing() { flag = false; }
    } finishing(rs.finishingForQuit);
    if (runhalf::EndFinishUnderQuestion(*this, errNum, errStr))
        return true;
    if (!runhalf::StopTransfer(*this, errNum, errStr))
        return false;
    // The event loop may not turn again: the transfer's end and the rest of the
    // job's finish run now.
    const std::shared_ptr<MyNjbQRN> device = mNjb;
    device->FinishSending();
    return true;
}

namespace runhalf {

bool StopTransfer(cWin &w, std::int32_t errNum, std::optional<std::string> errStr) {
    if (!w.mNjb || !w.mNjb->Sending())
        return false;
    cWinRunState &rs = w.RunState();
    rs.transferStopErrNum = errNum;
    rs.transferStopErrStr = std::move(errStr);
    w.mNjb->StopSending();
    return true;
}

} // namespace runhalf
