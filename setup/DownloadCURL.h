#pragma once
// One download's transfer: libcurl's events write the received data to the
// download file (and into its SHA-256 sum), and turn the progress into the
// text of the download's row.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/archive/Sha256.h"
#include "platform/curl/CurlEasy.h"

namespace fw {
class BinaryStream;
}

namespace setup {

class DownloadCURL : public curl::CurlEasy {
public:
    // row receives each new text of the download's row; cancel aborts the transfer.
    DownloadCURL(std::function<void(const std::string &)> row, const std::atomic<bool> &cancel);

    int listindex = -1;
    std::shared_ptr<fw::BinaryStream> b;
    std::int64_t size = 0;
    archive::Sha256 sum;
    // Received data beyond this ends the transfer.
    std::int64_t maxSize = std::int64_t(4) << 30;
    // Why a write failed ("" when none did).
    std::string writeError;

    // The row's texts: "Downloading..." while the total is unknown (0), else
    // "Downloading " and the percentage, rounded; "Finished. " and the
    // kilobytes, rounded, and " kilobytes".
    static std::string ProgressText(double total, double received);
    static std::string FinishedText(std::int64_t bytes);

protected:
    std::size_t Event_Write(std::string_view data) override;
    bool Event_Progress(double downloadTotal, double downloaded, double uploadTotal,
                        double uploaded) override;
    void Event_DebugMessage(int infoType, std::string_view text) override;

private:
    std::function<void(const std::string &)> row_;
    const std::atomic<bool> &cancel_;
    std::string lastText_;
};

} // namespace setup
