// The window's four timers: the completion poll, the two install triggers and
// the install poll, which hands the copying to the Installer thread.
#include "setup/Window1.h"

#include <cstdio>

#include "platform/desktop/Launcher.h"
#include "platform/framework/ItemOperations.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/System.h"
#include "setup/App.h"
#include "setup/FileTypes.h"
#include "setup/Module1.h"

namespace setup {

namespace {
constexpr const char *kMarker = "Extract...";
} // namespace

// Completion poll: every row has reached "Extract..." (a list without rows too).
void Window1::Timer1_Action() {
    for (int row = 0; row < list().ListCount(); ++row)
        if (list().Cell(row, 0).find(kMarker) == std::string::npos)
            return;
    setStatus("ファイルをチェックしています...");
    timer("Timer1").SetMode(0);
    timer("Timer2").SetMode(1);
    timer("Timer4").SetMode(1);
    checkingSince_ = std::chrono::steady_clock::now();
    bar().SetVisible(true);
    bar().Refresh();
}

void Window1::Timer2_Action() {
    if (!mCopyStart)
        timer("Timer3").SetMode(2);
    timer("Timer2").SetMode(0);
}

void Window1::Timer4_Action() {
    if (!mCopyStart)
        timer("Timer3").SetMode(2);
    timer("Timer4").SetMode(0);
}

bool Window1::unpackTimedOut() const {
    return std::chrono::steady_clock::now() - checkingSince_ > std::chrono::milliseconds(UnpackTimeLimitMs);
}

// Install poll: waits for the unpacked package and the unpacked ffmpeg, then
// starts the copying. Every row reads "Extract..." only once its archive is
// unpacked, so what the package lacks then (its "cores" among it) will not
// come later: the package is checked at once, not waited for.
void Window1::Timer3_Action() {
    const bool wantFFmpeg = !Settings().FFmpegURL.empty();
    const bool ready = Module1::gDLFolder && Module1::gDLFolder->Child("Clipmori034").Exists() &&
                       (!wantFFmpeg || Module1::gDLFolder->Child("ffmpeg").Exists());
    if (!ready) {
        if (unpackTimedOut())
            endRun("エラー：ダウンロードしたファイルの中に、インストールする項目が見つかりませんでした...");
        return;
    }
    timer("Timer3").SetMode(0);
    if (mCopyStart)
        return;
    mCopyStart = true;
    setStatus("コピーの準備をしています...");

    const fw::FolderItem download = *Module1::gDLFolder;
    const fw::FolderItem package = download.Child("Clipmori034");
    const std::optional<fw::FolderItem> setupFolder = App::SetupFolder();
    const bool titleTool = setupFolder && setupFolder->Child("tagwright").Exists();

    // A package the main program would not start with is not installed at all.
    if (const std::string missing = MissingFromPackage(package, titleTool); !missing.empty()) {
        setRow(packageRow_, "Error: incomplete package, no " + missing);
        endRun("エラー：インストールに必要な項目がありません。インストールを中止しました...\n" + missing);
        return;
    }

    // The main program's bundle: beside the setup program, else chosen by the user.
    std::optional<fw::FolderItem> bundle;
    if (setupFolder && setupFolder->Child("Vidmori.app").Exists())
        bundle = fw::ResolvedItem(setupFolder->Child("Vidmori.app"));
    if (!bundle) {
        fw::Beep();
        fw::MsgBox("Vidmoriアプリケーションが見つかりません。Vidmoriを選択して下さい...");
        std::optional<fw::FolderItem> chosen = fw::SelectFolder("Vidmori");
        if (chosen && chosen->Exists() && chosen->Directory() && FileTypes::appfile.Matches(chosen->Name()))
            bundle = fw::ResolvedItem(*chosen);
        if (!bundle) {
            endRun("エラー：Vidmoriが選択されなかった為、インストールを中止しました...");
            return;
        }
    }
    const int items = package.Count() + (package.Child(bundle->Name()).Exists() ? 0 : 1);
    bar().SetValue(0);
    bar().SetMaximum(3 + items);
    barMaximumSeen_ = std::max(barMaximumSeen_, 3 + items);
    bar().Refresh();
    setStatus("コピー...");

    InstallPlan plan{package,
                     *bundle,
                     std::nullopt,
                     std::nullopt,
                     {},
                     fw::FolderItem::FromPath("/").value(),
                     field("EditField2").Text()};
    if (titleTool)
        plan.TitleTool = fw::ResolvedItem(setupFolder->Child("tagwright"));
    if (wantFFmpeg) {
        plan.FFmpeg = download.Child("ffmpeg");
    } else {
        const std::optional<std::string> system = desktop::launcher().FindApplication("ffmpeg");
        if (!system || system->size() < 7 || system->compare(system->size() - 7, 7, ".desktop") == 0) {
            endRun("エラー：このシステムのffmpegが見つかりません。ffmpegをインストールして下さい...");
            return;
        }
        plan.SystemFFmpeg = *system;
    }
    const std::optional<fw::FolderItem> applications = Settings().Applications();
    if (!applications || !IsValidFolderName(plan.FolderName)) {
        endRun("エラー：インストール先フォルダ名が正しくありません。「/」を含まない名前を入力して下さい...");
        return;
    }
    plan.Applications = *applications;
    const int run = runId_;
    installer_.Start(std::move(plan), run, [this](InstallReport r) { post([this, r] { applyInstall(r); }); });
}

void Window1::applyInstall(const InstallReport &r) {
    if (!run_ || r.Run != runId_)
        return;
    switch (r.What) {
    case InstallReport::Kind::Step:
        bar().SetValue(bar().Value() + 1);
        bar().Refresh();
        return;
    case InstallReport::Kind::Failed:
        endRun("エラー：インストールできませんでした...\n" + r.Text);
        return;
    case InstallReport::Kind::Done:
        finishInstall();
        return;
    }
}

void Window1::finishInstall() {
    installer_.Stop(); // the thread has ended; join it
    // The private download folder has served its purpose: it goes before the
    // last message, so a program ended there leaves nothing behind.
    if (run_)
        if (auto folder = run_->MadeFolder(); folder && !fw::DeleteTree(*folder))
            std::fprintf(stderr, "vidmori-setup: %s could not be deleted\n", folder->POSIXPath().c_str());
    setStatus("");
    fw::Beep();
    fw::MsgBox("インストールが終わりました...");
    run_.reset();
    threads_.clear();
    Module1::gDLFolder.reset();
    resetBar();
    field("EditField2").SetEnabled(true);
    button("PushButton1").SetEnabled(true);
    list().DeleteAllRows();
}

} // namespace setup
