#pragma once
// A portable player as the device object sees it. One place chooses the real
// backend (an MTP player through libmtp, else an NJB player through libnjb);
// tests install a fake with setDeviceFactory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/player/NjbTrackQrn.h"

namespace player {

class PlayerDevice {
public:
    // Told how far the transfer has come; false asks the backend to stop it
    // (the transfer then fails with the text kTransferStopped).
    using Progress = std::function<bool(std::uint64_t sent, std::uint64_t total)>;
    virtual ~PlayerDevice() = default;
    // Connects to the first attached player; false when none answers.
    virtual bool Connect() = 0;
    virtual bool IsConnected() const = 0;
    virtual void Disconnect() = 0;
    // Sends the track's file with its tags; runs on a worker thread and calls
    // progress there. False, with error set to a short text, when the
    // transfer failed.
    virtual bool Send(const NjbTrackQrn &track, const Progress &progress, std::string &error) = 0;
};

using DeviceFactory = std::function<std::unique_ptr<PlayerDevice>()>;
// A new device object of the installed backend (the system's by default).
std::unique_ptr<PlayerDevice> newDevice();
// Installs another backend; none goes back to the system's.
void setDeviceFactory(DeviceFactory factory);

// The system's backends, for the factory and for tests that probe them.
std::unique_ptr<PlayerDevice> newMtpDevice();
std::unique_ptr<PlayerDevice> newNjbDevice();
// MTP first, then NJB.
std::unique_ptr<PlayerDevice> newSystemDevice();

// The file name's extension in ASCII lower case, with its dot (".mp3"); how
// the backends tell a file's type.
std::string LowerExtension(const std::string &path);

// The text of a transfer stopped through its progress function.
inline constexpr const char *kTransferStopped = "転送を中止しました...";

// The text of a failed transfer of a file too big for a 32-bit size.
inline constexpr const char *kTooBigForNjb = "4GB以上のファイルはNJBプレーヤーに転送できません...";

} // namespace player
