/*
 * Lays out the window, starts the downloads and ends a run on failure or close. run() clears what
 * an earlier run left, then starts a thread for each address in the hidden field. Their reports
 * are queued to the window's thread, where apply() updates the rows or hands a failure to
 * endRun(), which stops the run before it shows the message. run_ is null while no run is active;
 * together with runId_ it tells a late report from a current one.
 */
#include "setup/Window1.h"

#include "platform/desktop/OpenURL.h"
#include "platform/framework/ItemOperations.h"
#include "platform/framework/Text.h"
#include "platform/framework/Timer.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/System.h"
#include "platform/proxy/MacOSXProxySettings.h"
#include "setup/MenuBar1.h"
#include "setup/Module1.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace setup {

namespace {

// The lines of a text split at every line ending (CR, LF or CR LF).
std::vector<std::string> lines(const std::string &text) {
    // Empty lines are kept: "a", two line endings and "b" give "a", "" and "b", and an empty text
    // gives one empty line. run() skips them.
    std::vector<std::string> out;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF is taken as one ending; otherwise the LF would add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    out.push_back(line);
    return out;
}

// The window was laid out for a screen of 72 dots per inch, where a point is a
// pixel: sizes in points become the same height in pixels on this screen, so
// the texts fit their labels as they did there.
double layoutPoints(double points) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 96 is used when there is no screen or it reports no density. At 96, 10 points become 7.5,
    // which is 10 pixels high again.
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    return points * 72.0 / dpi;
}

} // namespace

Window1::Window1(SetupSettings settings)
    : settings_(std::move(settings)), context_(std::make_unique<QObject>()) {
    build();
}

Window1::~Window1() {
    // The threads' callbacks hold a pointer to this window, so the threads are joined before its
    // members are destroyed.
    Shutdown();
}

void Window1::build() {
    SetTitle("Vidmori Setup");
    SetFrame(FrameDocument);
    SetCloseButton(true);
    SetMinimizeButton(false);
    SetMaximizeButton(false);
    SetResizable(false);
    SetWidth(400);
    SetHeight(453);
    SetMenuBar(MenuBar1::Shared());

    auto label = [this](const char *name, const std::string &text, int l, int t, int w, int h,
                        double size = 0, bool bold = false, std::uint32_t color = 0x000000,
                        bool multiline = false) {
        auto &s = Add<fw::StaticText>(name);
        s.SetBounds(l, t, w, h);
        s.SetText(text);
        s.SetMultiline(multiline);
        if (size > 0)
            s.SetTextSize(layoutPoints(size));
        s.SetBold(bold);
        s.SetTextColor(color);
        return &s;
    };
    auto timer = [this](const char *name, int period, void (Window1::*handler)()) {
        auto &t = Add<fw::TimerControl>(name);
        t.SetPeriod(period);
        // Mode 0 keeps the timer idle until run() or another timer's handler switches it on.
        t.SetMode(0);
        t.OnAction = [this, handler] { (this->*handler)(); };
    };

    // The download list: kept as a field, never seen (it lies above the
    // content area in the original; here it is hidden, so Tab never reaches it).
    auto &list1 = Add<fw::EditField>("EditField1", true);
    list1.SetBounds(4, -107, 732, 71);
    list1.SetTextSize(layoutPoints(10));
    list1.SetScrollbars(false, true);
    // run() reads its addresses back from this field, not from settings_, so the text here decides
    // what is downloaded.
    list1.SetText(settings_.DownloadList());
    list1.SetVisible(false);

    auto &rows = Add<fw::Listbox>("ListBox1");
    rows.SetBounds(20, 345, 360, 56);
    rows.SetColumnCount(1);
    rows.SetHasHeading(false);
    rows.SetScrollbars(false, true);
    rows.SetDefaultRowHeight(18); // both downloads in view, as on the original

    auto &start = Add<fw::PushButton>("PushButton1");
    start.SetBounds(197, 244, 177, 20);
    start.SetCaption("開始");
    start.SetEnabled(false);
    start.OnAction = [this] { PushButton1_Action(); };

    label("StaticText1", "●ステップ１：インストール先フォルダ名", 8, 14, 280, 20);

    auto &name = Add<fw::EditField>("EditField2");
    name.SetBounds(20, 91, 360, 22);
    name.SetText("Clipmori");

    timer("Timer1", 1500, &Window1::Timer1_Action);

    label("StaticText2",
          "このフォルダはアプリケーション内に作成されます。同じ名前のフォルダが存在した場合、フォルダの中のす"
          "べての項目"
          "をダウンロードしたファイルに置換えます。すでにインストール済みの場合は注意して下さい...",
          20, 39, 360, 46, 10, false, 0xAA0000, true); // 10, not 11: the three lines it had, not four

    timer("Timer3", 500, &Window1::Timer3_Action);

    auto &progress = Add<fw::ProgressBar>("ProgressBar1");
    progress.SetBounds(20, 413, 360, 20);
    progress.SetValue(0);
    progress.SetMaximum(0);
    progress.SetVisible(false);

    label("StaticText3",
          "※KlavenetさんのサイトからClipmori034.zip、および、ffmpeg-Klavenet-051107-MacOSX-2."
          "zipがダウンロードされ、所定のフォルダにこれらがインストールされます。",
          20, 153, 360, 50, 11, false, 0x0000FF, true);

    auto &confirm = Add<fw::PushButton>("PushButton3");
    confirm.SetBounds(229, 204, 80, 20);
    confirm.SetCaption("確認");
    confirm.SetHelpTag("Vidmoriのインストール先のフォルダを指定して下さい...");
    confirm.OnAction = [this] { PushButton3_Action(); };

    // Two lines high (not one), so the longer status texts wrap instead of being cut.
    label("StaticText4", "「確認」ボタンをクリックして下さい", 20, 210, 197, 32, 11, true, 0x000000, true);
    label("StaticText5", "●ステップ２：ダウンロードするファイルの確認", 8, 132, 331, 20);
    label("StaticText6", "●ステップ３：インストール", 8, 247, 177, 20);

    // Timer1_Action arms both timers. Timer2 starts the polling by Timer3 after 1.5 seconds;
    // Timer4 does so again at 5 seconds unless copying has begun.
    timer("Timer2", 1500, &Window1::Timer2_Action);
    timer("Timer4", 5000, &Window1::Timer4_Action);

    Add<fw::EditField>("EditField3").SetBounds(20, 295, 268, 22);
    Add<fw::EditField>("EditField4").SetBounds(300, 295, 74, 22);

    label("StaticText9", "プロキシアドレス：", 20, 279, 128, 18, 11, true);
    label("StaticText10", "ポート", 300, 279, 58, 18, 11, true);
    label("StaticText11", "※プロキシ設定が必要ない場合は空欄", 20, 323, 360, 16, 11, false, 0x008000);
}

fw::EditField &Window1::field(const char *name) const {
    return Get<fw::EditField>(name);
}
fw::Listbox &Window1::list() const {
    return Get<fw::Listbox>("ListBox1");
}
fw::StaticText &Window1::status() const {
    return Get<fw::StaticText>("StaticText4");
}
fw::ProgressBar &Window1::bar() const {
    return Get<fw::ProgressBar>("ProgressBar1");
}
fw::TimerControl &Window1::timer(const char *name) const {
    return Get<fw::TimerControl>(name);
}
fw::PushButton &Window1::button(const char *name) const {
    return Get<fw::PushButton>(name);
}

void Window1::setRow(int row, const std::string &text) {
    // Row -1 can arrive here: packageRow_ keeps that value when no line of the list was the
    // package's address.
    if (row < 0 || row >= list().ListCount())
        return;
    list().SetCell(row, 0, text);
    if (OnRowText)
        OnRowText(row, text);
}

void Window1::setStatus(const std::string &text) {
    status().SetText(text);
    // Refreshed at once, because callers such as run() go on working on this thread before they
    // return to the event loop.
    status().Refresh();
}

std::int32_t Window1::Val(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // The cap is applied at each digit, so a long number cannot overflow: "99999999999" gives
    // 2147483647. Reading stops at the first other character, so "8080x" gives 8080.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(negative ? -value : value);
}

void Window1::Event_Open() {
    mProxy = std::make_shared<MacOSXProxySettings>();
    if (mProxy->HTTPEnable) {
        field("EditField3").SetText(mProxy->HTTPProxy);
        field("EditField4").SetText(std::to_string(mProxy->HTTPPort));
    }
    fw::Window::Event_Open();
}

void Window1::Event_Close() {
    Shutdown();
    fw::Window::Event_Close();
    // The menu bar lives in this window: without it the program is over.
    if (!fw::Quitting())
        fw::PostToEventLoop([] { fw::Quit(); });
}

void Window1::post(std::function<void()> call) {
    // Reports from the download and copying threads come through here, so that controls and run
    // state are touched on the window's thread only.
    fw::PostToEventLoop(context_.get(), std::move(call));
}

// Confirm: the package's page in the browser, and Start enabled.
void Window1::PushButton3_Action() {
    const std::string page = settings_.PageAddress();
    if (!desktop::urlOpener().OpenURL(page))
        fw::MsgBox("ブラウザでページを開けませんでした。次のアドレスをブラウザで開いて下さい...\n" + page);
    button("PushButton1").SetEnabled(true);
    Show();
}

// Start: the proxy of the fields, then the downloads.
void Window1::PushButton1_Action() {
    const std::string host = field("EditField3").Text(), port = field("EditField4").Text();
    if (!mProxy)
        mProxy = std::make_shared<MacOSXProxySettings>();
    // Typed values switch the proxy on; both fields empty switch it off.
    mProxy->HTTPEnable = !(host.empty() && port.empty());
    mProxy->HTTPProxy = host;
    // A port without leading digits gives 0; a host alone still switches the proxy on.
    mProxy->HTTPPort = Val(port);
    // Checked before run(), which would stop an earlier run and clear its rows.
    if (!IsValidFolderName(field("EditField2").Text())) {
        fw::Beep();
        fw::MsgBox(
            "エラー：インストール先フォルダ名が正しくありません。「/」を含まない名前を入力して下さい...");
        return;
    }
    run();
}

void Window1::run() {
    // Comes first because it resets run_, threads_ and the download folder, which the new run
    // fills again. A run still going is replaced.
    stopRun();
    setStatus("インストールの準備をしています...");
    // Left true, it would keep Timer2 and Timer4 from starting the install poll.
    mCopyStart = false;
    list().DeleteAllRows();
    Module1::gDLFolder.reset();
    field("EditField2").SetEnabled(false);
    button("PushButton1").SetEnabled(false);
    barMaximumSeen_ = 0;
    packageRow_ = -1;

    // The new number makes reports still queued from an earlier run fail the test in apply().
    run_ = std::make_shared<DownloadRun>(++runId_, fw::SpecialFolder::Temporary());
    for (const std::string &raw : lines(field("EditField1").Text())) {
        const std::string line = fw::Trim(raw);
        if (line.empty())
            continue;
        list().AddRow(line);
        if (line == settings_.PackageAddress())
            packageRow_ = list().LastIndex();
        // The row is added just before its thread, so listindex names the row that the thread's
        // reports change. The address, proxy, sum and limits are set before Run() starts the work.
        auto thread = std::make_unique<DownloadThread>(
            run_, [this](DownloadReport r) { post([this, r = std::move(r)] { apply(r); }); });
        thread->url = line;
        thread->listindex = list().LastIndex();
        if (mProxy && mProxy->HTTPEnable)
            thread->proxy = DownloadProxy{mProxy->HTTPProxy, mProxy->HTTPPort};
        thread->sha256 = settings_.PinnedSum(line);
        thread->limits = Limits;
        thread->Run();
        // Moving the pointer, or growing the vector, leaves the thread object itself at the same
        // address while it runs.
        threads_.push_back(std::move(thread));
    }
    setStatus("ダウンロードしています、しばらくお待ち下さい...");
    // Mode 2 repeats: every 1.5 seconds Timer1_Action looks whether all rows have reached
    // "Extract...".
    timer("Timer1").SetMode(2);
}

void Window1::apply(const DownloadReport &r) {
    if (!run_ || r.Run != runId_)
        return; // a run that was replaced or ended
    using Kind = DownloadReport::Kind;
    switch (r.What) {
    case Kind::Folder:
        if (!Module1::gDLFolder)
            Module1::gDLFolder = r.Folder;
        return;
    case Kind::Row:
    case Kind::Failed:
        setRow(r.Row, r.Text);
        // endRun() resets run_, so when two downloads fail, the second report is dropped and one
        // message appears.
        if (r.What == Kind::Failed)
            endRun(r.Message);
        return;
    case Kind::FolderFailed:
        endRun("エラー：ダウンロードの為のフォルダが作成できませんでした...");
        return;
    }
}

// Cancels the current run's downloads and copying, waits for their threads and
// deletes its download folder.
void Window1::stopRun() {
    for (const char *t : {"Timer1", "Timer2", "Timer3", "Timer4"})
        timer(t).SetMode(0);
    // Cancelled before the joins below, which would otherwise wait for the downloads to run their
    // course.
    if (run_)
        run_->Cancel();
    installer_.Stop();
    threads_.clear(); // each joins its thread
    // Deleted only after the copying and download threads have ended, so none of them still writes
    // into the folder. A failed deletion is logged and does not hold up the rest.
    if (run_)
        if (auto folder = run_->MadeFolder(); folder && !fw::DeleteTree(*folder))
            std::fprintf(stderr, "vidmori-setup: %s could not be deleted\n", folder->POSIXPath().c_str());
    run_.reset();
    Module1::gDLFolder.reset();
}

void Window1::endRun(const std::string &message) {
    // Done before the message, so no timer or report of this run acts while it is open, and Start
    // is ready again afterwards.
    stopRun();
    resetBar();
    setStatus("");
    field("EditField2").SetEnabled(true);
    button("PushButton1").SetEnabled(true);
    fw::Beep();
    fw::MsgBox(message);
}

void Window1::resetBar() {
    bar().SetValue(0);
    bar().SetMaximum(0);
    bar().SetVisible(false);
    bar().Refresh();
}

void Window1::Shutdown() {
    // May be called repeatedly, as main(), Event_Close() and the destructor do: a later call finds
    // no run and no download threads left.
    stopRun();
}

} // namespace setup
