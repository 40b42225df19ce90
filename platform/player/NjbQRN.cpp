/*
 * Runs one transfer at a time on a worker and brings its results back to the event loop. SendTrack
 * sets sending_ and starts the backend's send; progress and the end are posted back, and finish
 * joins the worker before it reads the outcome and calls done. sending_ guards both ways: it
 * refuses a second transfer and silences queued calls that arrive after the end.
 */
#include "platform/player/NjbQRN.h"

#include <algorithm>
#include <utility>

struct NjbQRN::Outcome {
    bool ok = false;
    std::string error;
};

NjbQRN::NjbQRN() : device_(player::newDevice()) {}

NjbQRN::~NjbQRN() {
    // The backend must not be disconnected under a running transfer.
    worker_.RequestStop();
    worker_.Join();
    if (device_)
        device_->Disconnect();
}

bool NjbQRN::Connect() {
    return device_ && device_->Connect();
}

bool NjbQRN::isConnected() const {
    return device_ && device_->IsConnected();
}

void NjbQRN::Disconnect() {
    // Waits without asking for a stop, so a running transfer is carried to its end first.
    worker_.Join();
    if (device_)
        device_->Disconnect();
}

bool NjbQRN::SendTrack(const NjbTrackQrn &songID, std::function<void(bool ok)> done) {
    if (sending_ || !device_)
        return false;
    sending_ = true;
    lastError_.clear();
    done_ = std::move(done);
    outcome_ = std::make_shared<Outcome>();
    player::PlayerDevice *device = device_.get();
    const fw::Worker *worker = &worker_;
    worker_.Start([this, worker, device, outcome = outcome_, track = songID](std::stop_token stop) {
        // No percentage equals -1, so the first report is posted even at 0 percent.
        std::int32_t shown = -1;
        const player::PlayerDevice::Progress progress = [&](std::uint64_t sent, std::uint64_t total) {
            // An empty file counts as 100 percent. sent is capped at total, so 150 of 100 gives
            // 100, while 50 of 200 gives 25.
            const std::int32_t percent =
                total == 0 ? 100
                           : static_cast<std::int32_t>(std::min<std::uint64_t>(sent, total) * 100 / total);
            if (percent != shown) {
                shown = percent;
                worker->Post([this, sent, total, percent] {
                    // Runs later on the event loop, when FinishSending may already have ended the
                    // transfer.
                    if (sending_)
                        Event_WriteTrack(sent, total, percent);
                });
            }
            return !stop.stop_requested();
        };
        outcome->ok = device->Send(track, progress, outcome->error);
        worker->Post([this] { finish(); });
    });
    return true;
}

void NjbQRN::StopSending() {
    if (sending_)
        worker_.RequestStop();
}

void NjbQRN::FinishSending() {
    if (!sending_)
        return;
    worker_.RequestStop();
    finish();
}

void NjbQRN::finish() {
    if (!sending_)
        return; // already finished by FinishSending
    worker_.Join();
    // Cleared, and done_ emptied, before done runs, so that done may start the next transfer.
    sending_ = false;
    lastError_ = outcome_->ok ? std::string() : outcome_->error;
    const bool ok = outcome_->ok;
    if (const std::function<void(bool)> done = std::exchange(done_, nullptr))
        done(ok);
}

void NjbQRN::Event_WriteTrack(std::uint64_t, std::uint64_t, std::int32_t) {}
