#pragma once
// The device object of a portable player (MTP or NJB). Connecting and
// disconnecting run where they are called; a transfer runs on a worker thread
// of its own, and its progress (Event_WriteTrack) and its end reach the
// thread that started it as queued calls of the event loop, so a handler may
// change widgets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/player/NjbTrackQrn.h"
#include "platform/player/PlayerDevice.h"

class NjbQRN {
public:
    NjbQRN();
    virtual ~NjbQRN();
    NjbQRN(const NjbQRN &) = delete;
    NjbQRN &operator=(const NjbQRN &) = delete;

    bool Connect();
    bool isConnected() const;
    void Disconnect();

    // Starts sending the track; done(true) when the transfer succeeded. False
    // (and done never called) when a transfer already runs. The track is
    // copied. The device must stay connected until done has run.
    bool SendTrack(const NjbTrackQrn &songID, std::function<void(bool ok)> done);
    bool Sending() const { return worker_.joinable() && !finished_; }
    // The text of the last failed transfer; empty after a good one.
    const std::string &LastError() const { return lastError_; }

    // Raised during a transfer, on the event loop: bytes sent, bytes in all,
    // and the percentage done (0 to 100), once per change of the percentage.
    virtual void Event_WriteTrack(std::uint64_t sent, std::uint64_t total, std::int32_t percent);

private:
    void join();
    std::unique_ptr<player::PlayerDevice> device_;
    std::thread worker_;
    bool finished_ = true;
    std::string lastError_;
    // Queued calls check that the object still lives.
    std::shared_ptr<NjbQRN *> alive_;
};
