#include "platform/player/NjbQRN.h"

#include <atomic>

#include "platform/framework/Timer.h"

NjbQRN::NjbQRN() : device_(player::newDevice()), alive_(std::make_shared<NjbQRN *>(this)) {}

NjbQRN::~NjbQRN() {
    alive_.reset();
    join();
    if (device_)
        device_->Disconnect();
}

void NjbQRN::join() {
    if (worker_.joinable())
        worker_.join();
}

bool NjbQRN::Connect() {
    return device_ && device_->Connect();
}

bool NjbQRN::isConnected() const {
    return device_ && device_->IsConnected();
}

void NjbQRN::Disconnect() {
    join();
    if (device_)
        device_->Disconnect();
}

bool NjbQRN::SendTrack(const NjbTrackQrn &songID, std::function<void(bool ok)> done) {
    if (Sending() || !device_)
        return false;
    join();
    finished_ = false;
    lastError_.clear();
    std::weak_ptr<NjbQRN *> alive = alive_;
    player::PlayerDevice *device = device_.get();
    worker_ = std::thread([alive, device, track = songID, done = std::move(done)] {
        std::int32_t shown = -1;
        const player::PlayerDevice::Progress progress = [&](std::uint64_t sent, std::uint64_t total) {
            const std::int32_t percent =
                total == 0 ? 100
                           : static_cast<std::int32_t>(std::min<std::uint64_t>(sent, total) * 100 / total);
            if (percent == shown)
                return;
            shown = percent;
            fw::PostToEventLoop([alive, sent, total, percent] {
                if (const auto self = alive.lock())
                    (*self)->Event_WriteTrack(sent, total, percent);
            });
        };
        std::string error;
        const bool ok = device->Send(track, progress, error);
        fw::PostToEventLoop([alive, ok, error, done] {
            const auto self = alive.lock();
            if (!self)
                return;
            (*self)->finished_ = true;
            (*self)->join();
            (*self)->lastError_ = ok ? std::string() : error;
            if (done)
                done(ok);
        });
    });
    return true;
}

void NjbQRN::Event_WriteTrack(std::uint64_t, std::uint64_t, std::int32_t) {}
