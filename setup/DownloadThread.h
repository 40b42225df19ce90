#pragma once
// One download of the setup program on its own thread: the archive is fetched
// into the run's private download folder, checked against its pinned sum and
// unpacked beside itself; its row passes through the address, "Downloading...",
// "Finished. … kilobytes" and "Extract...", or ends with "Error: …".
//
// A thread never touches the window: it hands every report to its sink, which
// queues it for the window's thread. Reports carry the run's id, so the window
// can drop what a run that was replaced still says.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/archive/ZipExtract.h"
#include "platform/framework/FolderItem.h"
#include "platform/framework/Worker.h"

namespace setup {

// What a download tells the window.
struct DownloadReport {
    enum class Kind {
        Row,          // Text is the row's new text
        Folder,       // the run's download folder exists: Folder
        Failed,       // Text is the row's text, Message what the user is told
        FolderFailed, // the download folder could not be made
    };
    int Run = 0;
    int Row = -1;
    Kind What = Kind::Row;
    std::string Text;
    std::string Message;
    std::optional<fw::FolderItem> Folder;
};
using DownloadSink = std::function<void(DownloadReport)>;

// What one Start's downloads share: its id, its cancel flag and its download
// folder, made by the first download that needs it.
class DownloadRun {
public:
    DownloadRun(int id, std::optional<fw::FolderItem> temporary);
    int Id() const { return id_; }
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_.load(); }
    const std::atomic<bool> &CancelFlag() const { return cancel_; }
    // The run's folder: a fresh private folder "vidmori-setup-HHMMSS-XXXXXX" in
    // the temporary folder, made on the first call (hhmmss from its caller);
    // the same folder afterwards; none when it cannot be made.
    std::optional<fw::FolderItem> Folder(const std::string &hhmmss);
    // The folder when one was made.
    std::optional<fw::FolderItem> MadeFolder() const;

private:
    const int id_;
    const std::optional<fw::FolderItem> temporary_;
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    std::optional<fw::FolderItem> folder_;
};

// The proxy a download goes through.
struct DownloadProxy {
    std::string Host;
    std::int32_t Port = 0;
};

class DownloadThread {
public:
    DownloadThread(std::shared_ptr<DownloadRun> run, DownloadSink sink);
    ~DownloadThread();
    DownloadThread(const DownloadThread &) = delete;
    DownloadThread &operator=(const DownloadThread &) = delete;

    std::string url;
    int listindex = -1;
    // None: no proxy at all (also none from the environment).
    std::optional<DownloadProxy> proxy;
    // The pinned SHA-256 sum; "" when the download is not checked.
    std::string sha256;
    archive::ExtractLimits limits;

    // Starts the thread.
    void Run();
    // Waits for the thread to end (the run's cancel flag makes it end soon).
    void Join();

    // The download, on the thread.
    void Event_Run();

    // The file name of an address: the text after its last "/"; "download.zip"
    // when that is no valid file name.
    static std::string FileName(const std::string &address);

private:
    void report(DownloadReport::Kind what, std::string text, std::string message = {},
                std::optional<fw::FolderItem> folder = std::nullopt);

    std::shared_ptr<DownloadRun> run_;
    DownloadSink sink_;
    fw::Worker worker_;
};

} // namespace setup
