#pragma once
// A player for tests: it connects on the attempt the test names, "sends" by
// reporting the progress steps it was given, and records what it was sent.
#include <vector>

#include "platform/player/PlayerDevice.h"

namespace player {

class FakePlayerDevice : public PlayerDevice {
public:
    struct Script {
        int connectsOnAttempt = 1; // 0: never
        bool sendResult = true;
        std::vector<std::uint64_t> steps = {0, 50, 100}; // bytes sent of total 100
        int connectAttempts = 0;
        int disconnects = 0; // of a connected device
        std::vector<NjbTrackQrn> sent;
    };
    explicit FakePlayerDevice(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    bool Connect() override {
        ++script_->connectAttempts;
        connected_ = script_->connectsOnAttempt > 0 && script_->connectAttempts >= script_->connectsOnAttempt;
        return connected_;
    }
    bool IsConnected() const override { return connected_; }
    void Disconnect() override {
        if (connected_)
            ++script_->disconnects;
        connected_ = false;
    }
    bool Send(const NjbTrackQrn &track, const Progress &progress, std::string &error) override {
        script_->sent.push_back(track);
        for (std::uint64_t s : script_->steps)
            progress(s, 100);
        if (!script_->sendResult)
            error = "fake transfer failed";
        return script_->sendResult;
    }

private:
    std::shared_ptr<Script> script_;
    bool connected_ = false;
};

} // namespace player
