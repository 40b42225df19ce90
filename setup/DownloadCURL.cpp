/*
 * Handles libcurl's callbacks for one download. Event_Write passes each chunk through the cancel,
 * size and file checks before counting and hashing it, and Event_Progress turns the byte counts
 * into row text. Both read the caller's cancel flag, held by reference, so that flag must outlive
 * the transfer.
 */
#include "setup/DownloadCURL.h"

#include "platform/framework/BinaryStream.h"

#include <cmath>
#include <exception>

namespace setup {

DownloadCURL::DownloadCURL(std::function<void(const std::string &)> row, const std::atomic<bool> &cancel)
    : row_(std::move(row)), cancel_(cancel) {}

std::string DownloadCURL::ProgressText(double total, double received) {
    // Also keeps the division below from a zero total.
    if (total <= 0)
        return "Downloading...";
    return "Downloading " + std::to_string(std::lround(received / total * 100.0)) + "%";
}

std::string DownloadCURL::FinishedText(std::int64_t bytes) {
    return "Finished. " + std::to_string(std::llround(static_cast<double>(bytes) / 1024.0)) + " kilobytes";
}

std::size_t DownloadCURL::Event_Write(std::string_view data) {
    // A count other than the chunk's size makes libcurl abort the transfer.
    if (cancel_.load() || !b)
        return 0;
    // Tested before writing, so the file never grows past maxSize; reaching it exactly is allowed.
    if (size + static_cast<std::int64_t>(data.size()) > maxSize) {
        writeError = "the download is larger than allowed";
        return 0;
    }
    try {
        b->Write(data);
    } catch (const std::exception &e) {
        writeError = e.what();
        return 0;
    }
    // Size and sum advance after a successful write, so they cover the same bytes.
    size += static_cast<std::int64_t>(data.size());
    sum.Add(data);
    return data.size();
}

bool DownloadCURL::Event_Progress(double downloadTotal, double downloaded, double, double) {
    if (cancel_.load())
        return true;
    // Only changes go to the window: libcurl calls this many times a second.
    std::string text = ProgressText(downloadTotal, downloaded);
    if (text != lastText_) {
        lastText_ = text;
        row_(text);
    }
    return false;
}

void DownloadCURL::Event_DebugMessage(int, std::string_view) {}

} // namespace setup
