#pragma once
// The device object of a portable player (MTP or NJB). Connecting and
// disconnecting run where they are called; a transfer runs on a worker thread
// of its own (fw::Worker), and its progress (Event_WriteTrack) and its end
// reach the thread that started it as queued calls of the event loop, so a
// handler may change widgets. A transfer can be stopped: the backend is told
// at its next progress report and the transfer ends as failed, with the text
// player::kTransferStopped.
//
// Everything but the transfer itself runs on the event-loop thread; the
// worker touches only the backend and the copy of the track it was given.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/Worker.h"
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
    bool Sending() const { return sending_; }
    // Asks a running transfer to stop; done(false) follows on the event loop,
    // unless the transfer had already ended well.
    void StopSending();
    // Stops a running transfer and waits for it, then runs done at once
    // (for quitting, when the event loop may not turn again). Nothing when no
    // transfer runs.
    void FinishSending();
    // The text of the last failed transfer; empty after a good one.
    const std::string &LastError() const { return lastError_; }

    // Raised during a transfer, on the event loop: bytes sent, bytes in all,
    // and the percentage done (0 to 100), once per change of the percentage.
    virtual void Event_WriteTrack(std::uint64_t sent, std::uint64_t total, std::int32_t percent);

private:
    struct Outcome;
    // The end of a transfer, on the event loop: its result taken, done run.
    void finish();

    std::unique_ptr<player::PlayerDevice> device_;
    bool sending_ = false;
    std::string lastError_;
    std::function<void(bool)> done_;
    // Written by the worker before it posts its end; read after the worker
    // was joined.
    std::shared_ptr<Outcome> outcome_;
    // Last: it goes first, stopping and waiting for a running transfer.
    fw::Worker worker_;
};
