#pragma once
// The device object of a delivery to a portable player: it shows the
// transfer's progress in the window that ran the job.
#include <cstdint>

#include "platform/player/NjbQRN.h"

class cWin;

class MyNjbQRN : public NjbQRN {
public:
    explicit MyNjbQRN(cWin &window) : tw(&window) {}

    // The bar at the percentage, the label "MTPデバイスに転送しています....NN%".
    void Event_WriteTrack(std::uint64_t sent, std::uint64_t total, std::int32_t percent) override;

    cWin *tw;
};
