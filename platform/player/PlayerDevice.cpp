/*
 * Picks the backend behind a device object. newDevice uses an installed factory or else builds the
 * system device, which tries each kind of player on Connect, keeps the one that answered and
 * forwards calls to it. The factory is shared by the whole process and guarded by a mutex.
 */
#include "platform/player/PlayerDevice.h"

#include <filesystem>
#include <mutex>

#include "platform/framework/Text.h"

namespace player {

namespace {

// Function-local statics are built on first use, so a factory can be installed even during static
// initialisation.
std::mutex &factoryMutex() {
    static std::mutex m;
    return m;
}
DeviceFactory &factorySlot() {
    static DeviceFactory factory;
    return factory;
}

// The first kind of player that connects: MTP, then NJB.
class SystemDevice : public PlayerDevice {
public:
    bool Connect() override {
        Disconnect();
        for (auto make : {newMtpDevice, newNjbDevice}) {
            // A candidate that does not connect is destroyed at the end of its turn, before the
            // next kind is tried.
            std::unique_ptr<PlayerDevice> d = make();
            if (d->Connect()) {
                connected_ = std::move(d);
                return true;
            }
        }
        return false;
    }
    bool IsConnected() const override { return connected_ && connected_->IsConnected(); }
    void Disconnect() override {
        if (connected_)
            connected_->Disconnect();
        connected_.reset();
    }
    bool Send(const NjbTrackQrn &track, const Progress &progress, std::string &error) override {
        if (!connected_) {
            error = "no player connected";
            return false;
        }
        return connected_->Send(track, progress, error);
    }

private:
    std::unique_ptr<PlayerDevice> connected_;
};

} // namespace

// "/music/Song.MP3" gives ".mp3"; a name without a dot gives an empty text.
std::string LowerExtension(const std::string &path) {
    return fw::Lowercase(std::filesystem::path(path).extension().string());
}

std::unique_ptr<PlayerDevice> newSystemDevice() {
    return std::make_unique<SystemDevice>();
}

std::unique_ptr<PlayerDevice> newDevice() {
    DeviceFactory factory;
    {
        // The factory is copied under the lock and called outside it, so it may itself call
        // setDeviceFactory without a deadlock.
        std::lock_guard lock(factoryMutex());
        factory = factorySlot();
    }
    return factory ? factory() : newSystemDevice();
}

void setDeviceFactory(DeviceFactory factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

} // namespace player
