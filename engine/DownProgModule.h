#pragma once
// PLACEHOLDER until the conversion engine lands: the progress records of the
// progress-only windows and the window that shows them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The progress record of one progress-only window.
struct DownProgData {
    std::string mName;
    std::int32_t mValue = 0; // percent
    std::string mMessage;
    std::int32_t mID = 0;
    std::int32_t mErrNum = 0;
    bool mFinished = false;
    std::string mPrefix;
};

namespace DownProgModule {

// The records at indexes 1 and up; index 0 holds no entry.
inline std::vector<std::shared_ptr<DownProgData>> gDPD{nullptr};

// The index (from 1) of the record with that id, skipping empty elements; 0 when none.
std::int32_t FindIndexOfDPD(std::int32_t id);

} // namespace DownProgModule

// Shows the shared progress window (not modally).
void ShowDownProgressWindow();
