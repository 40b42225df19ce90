#pragma once
// A player for tests: it connects on the attempt the test names, "sends" by
// reporting the progress steps it was given, and records what it was sent. A
// slow one holds its transfer after the first step until it is told to stop
// (a stop it honours like a real backend).
#include <chrono>
#include <thread>
#include <vector>

#include "platform/player/PlayerDevice.h"

namespace player {

class FakePlayerDevice : public PlayerDevice {
public:
    struct Script {
        int connectsOnAttempt = 1; // 0: never
        bool sendResult = true;
        std::vector<std::uint64_t> steps = {0, 50, 100}; // bytes sent of total 100
        // After the first step the transfer goes no further until the
        // progress function asks it to stop.
        bool holdUntilStopped = false;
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
        for (std::size_t i = 0; i < script_->steps.size(); ++i) {
            bool goOn = progress(script_->steps[i], 100);
            while (goOn && i == 0 && script_->holdUntilStopped) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                goOn = progress(script_->steps[i], 100);
            }
            if (!goOn) {
                error = kTransferStopped;
                return false;
            }
        }
        if (!script_->sendResult)
            error = "fake transfer failed";
        return script_->sendResult;
    }

private:
    std::shared_ptr<Script> script_;
    bool connected_ = false;
};

} // namespace player
