/*
 * Carries one download from address to unpacked files on a worker thread. Event_Run gets the
 * shared folder from the run, lets a DownloadCURL fill the file, compares the sum and then
 * unpacks, and each failure ends it with one report. Downloads of one run share its folder and
 * cancel flag through DownloadRun. The public fields are read on the worker without a lock, so
 * they must be set before Run.
 */
#include "setup/DownloadThread.h"

#include "platform/archive/Sha256.h"
#include "platform/framework/BinaryStream.h"
#include "platform/framework/Date.h"
#include "platform/framework/ItemOperations.h"
#include "setup/DownloadCURL.h"

#include <cstdio>

namespace setup {

DownloadRun::DownloadRun(int id, std::optional<fw::FolderItem> temporary)
    : id_(id), temporary_(std::move(temporary)) {}

std::optional<fw::FolderItem> DownloadRun::Folder(const std::string &hhmmss) {
    std::lock_guard lock(mutex_);
    // The lock is held while the folder is made, so downloads starting together get the same one.
    // After a failure folder_ stays empty and the next call tries again.
    if (!folder_ && temporary_)
        folder_ = fw::CreatePrivateFolder(*temporary_, "vidmori-setup-" + hhmmss + "-");
    return folder_;
}

std::optional<fw::FolderItem> DownloadRun::MadeFolder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

DownloadThread::DownloadThread(std::shared_ptr<DownloadRun> run, DownloadSink sink)
    : run_(std::move(run)), sink_(std::move(sink)) {}

DownloadThread::~DownloadThread() {
    // Cancels the whole run, including other downloads that share it. It must come before Join,
    // which would otherwise wait for the full download; the worker uses this object, so it has to
    // end first.
    run_->Cancel();
    Join();
}

void DownloadThread::Run() {
    // A worker not yet joined makes a second call do nothing.
    if (!worker_.Joinable())
        worker_.Start([this](std::stop_token) { Event_Run(); });
}

void DownloadThread::Join() {
    worker_.Join();
}

std::string DownloadThread::FileName(const std::string &address) {
    const std::size_t slash = address.rfind('/');
    std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    return fw::FolderItem::IsValidName(name) ? name : "download.zip";
}

void DownloadThread::report(DownloadReport::Kind what, std::string text, std::string message,
                            std::optional<fw::FolderItem> folder) {
    // After a cancel nothing more is reported, not even failures.
    if (run_->Cancelled())
        return;
    DownloadReport r;
    r.Run = run_->Id();
    r.Row = listindex;
    r.What = what;
    r.Text = std::move(text);
    r.Message = std::move(message);
    r.Folder = std::move(folder);
    sink_(std::move(r));
}

void DownloadThread::Event_Run() {
    using Kind = DownloadReport::Kind;
    const fw::Date now;
    char hhmmss[16];
    // 09:05:07 gives "090507". Just the call that makes the folder uses it; later downloads of the
    // run get the existing folder whatever their time.
    std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", now.Hour(), now.Minute(), now.Second());
    const std::string name = FileName(url);

    const std::optional<fw::FolderItem> folder = run_->Folder(hhmmss);
    if (!folder) {
        report(Kind::FolderFailed, url);
        return;
    }
    report(Kind::Folder, {}, {}, folder);

    const fw::FolderItem file = folder->Child(name);
    DownloadCURL transfer([this](const std::string &text) { report(Kind::Row, text); }, run_->CancelFlag());
    transfer.b = file.CreateBinaryFile(true);
    if (!transfer.b) {
        report(Kind::Failed, "Error: cannot create " + name,
               "エラー：ダウンロードしたファイルを保存できませんでした...\n" + file.DisplayName());
        return;
    }
    transfer.listindex = listindex;
    if (proxy) {
        transfer.SetOptionProxy(proxy->Host);
        transfer.SetOptionProxyPort(proxy->Port);
    } else {
        transfer.SetNoProxy();
    }
    transfer.SetOptionURL(url);
    transfer.SetOptionVerbose(true);
    transfer.SetFailOnError(true);

    const int result = transfer.Perform();
    // Looked at before the result, because a cancelled transfer also ends with an error code.
    if (run_->Cancelled())
        return;
    if (result != curl::CurlEasy::kOK) {
        const long status = transfer.ResponseCode();
        // The most specific reason wins: a refused write is known to libcurl just as a write
        // error, so the text kept by Event_Write comes first, then an HTTP status of 400 or more,
        // then libcurl's own text.
        const std::string why = !transfer.writeError.empty() ? transfer.writeError
                                : status >= 400              ? "HTTP " + std::to_string(status)
                                                             : transfer.ErrorText();
        report(Kind::Failed, "Error: " + why,
               "エラー：ファイルをダウンロードできませんでした...\n" + url + "\n" + why);
        return;
    }
    report(Kind::Row, DownloadCURL::FinishedText(transfer.size));
    transfer.b.reset(); // closes the file

    // The sum was built while the data arrived, so the file isn't read again. A mismatch returns
    // before anything is unpacked.
    if (!sha256.empty() && !archive::Sha256::Matches(sha256, transfer.sum.HexDigest())) {
        report(Kind::Failed, "Error: checksum mismatch",
               "エラー：ダウンロードしたファイルのチェックサムが一致しません...\n" + url);
        return;
    }
    // Gets the cancel flag itself, so a cancel can reach the unpacking while it runs.
    const archive::ExtractResult unpacked =
        archive::ExtractZip(file.POSIXPath(), folder->POSIXPath(), limits, &run_->CancelFlag());
    if (run_->Cancelled())
        return;
    if (!unpacked.Ok) {
        report(Kind::Failed, "Error: " + unpacked.Error,
               "エラー：ダウンロードしたファイルを展開できませんでした...\n" + url + "\n" + unpacked.Error);
        return;
    }
    // Sent once unpacking has succeeded, so this text is the last report of a good download.
    report(Kind::Row, "Extract...");
}

} // namespace setup
