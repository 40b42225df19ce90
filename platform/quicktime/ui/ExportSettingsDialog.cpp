/*
 * Shows export settings as a form and turns the form back into a request. The constructor fills
 * the widgets from the request and keeps a copy, from which Result starts, so whatever has no
 * widget passes through unchanged. InstallExportSettingsDialog registers a runner that picks a
 * route by thread: the application's own thread runs the dialog directly through showDialog, while
 * another thread goes through askFromWorker, which posts answer to the event loop and sleeps on a
 * shared DialogExchange. On both routes the caller's request is overwritten only after the user
 * accepts.
 */
#include "platform/quicktime/ui/ExportSettingsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/framework/Timer.h"
#include "platform/quicktime/ThreadStop.h"

namespace qt::ui {

namespace {

// Each item carries its code as a qulonglong, and the lookup uses the same type so that the two
// compare equal. A current code that is not listed selects the first item, and codeOf then returns
// that item's code, not the one passed in.
QComboBox *codeCombo(QWidget *parent, const char *name,
                     std::initializer_list<std::pair<const char *, OSType>> items, OSType current) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto &[text, code] : items)
        box->addItem(QString::fromUtf8(text), static_cast<qulonglong>(code));
    const int at = box->findData(static_cast<qulonglong>(current));
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

QSpinBox *spin(QWidget *parent, const char *name, int lo, int hi, int value, const char *suffix = nullptr) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range must come before the value: a new QSpinBox allows 0 to 99, so a width of 640 set
    // first would be cut to 99. Values outside lo to hi are clamped to the nearer end.
    box->setRange(lo, hi);
    box->setValue(value);
    if (suffix)
        box->setSuffix(QString::fromUtf8(suffix));
    return box;
}

OSType codeOf(const QComboBox *box) {
    return static_cast<OSType>(box->currentData().toULongLong());
}

} // namespace

ExportSettingsDialog::ExportSettingsDialog(const ExportDialogRequest &request, QWidget *parent)
    : QDialog(parent), request_(request) {
    const ExportSettings &s = request.settings;
    setObjectName("ExportSettingsDialog");
    setWindowTitle(QString::fromUtf8(
        request.askDestination ? "ムービーの書き出し" : (request.exporterName + " 書き出し設定").c_str()));
    auto *layout = new QVBoxLayout(this);

    // exporter_ and destination_ are created only here. They stay null for a plain settings
    // dialog, and the later null checks on them tell the two forms apart.
    if (request.askDestination) {
        auto *fileBox = new QGroupBox(QString::fromUtf8("書き出し先"), this);
        auto *form = new QFormLayout(fileBox);
        std::initializer_list<std::pair<const char *, OSType>> exporters = {
            {"3GPP", FourCC("3gpp")}, {"MPEG-4", FourCC("mpg4")}, {"QuickTime ムービー", FourCC("MooV")}};
        exporter_ = codeCombo(fileBox, "exporter", exporters, request.subType);
        form->addRow(QString::fromUtf8("形式:"), exporter_);
        auto *row = new QHBoxLayout;
        destination_ = new QLineEdit(fileBox);
        destination_->setObjectName("destination");
        destination_->setMinimumWidth(280);
        auto *browse = new QPushButton(QString::fromUtf8("選択..."), fileBox);
        browse->setObjectName("browse");
        connect(browse, &QPushButton::clicked, this, [this] { chooseDestination(); });
        row->addWidget(destination_);
        row->addWidget(browse);
        form->addRow(QString::fromUtf8("ファイル:"), row);
        layout->addWidget(fileBox);
    }

    auto *videoBox = new QGroupBox(QString::fromUtf8("ビデオ"), this);
    auto *video = new QFormLayout(videoBox);
    videoCodec_ = codeCombo(videoBox, "videoCodec",
                            {{"MPEG-4", kVideoCodecMpeg4},
                             {"H.264", kVideoCodecH264},
                             {"H.263", kVideoCodecH263},
                             {"なし", kCodecNone}},
                            s.videoCodec);
    video->addRow(QString::fromUtf8("圧縮:"), videoCodec_);
    auto *size = new QHBoxLayout;
    width_ = spin(videoBox, "width", 0, 4096, s.width);
    height_ = spin(videoBox, "height", 0, 4096, s.height);
    // Qt shows the special text in place of the minimum, here 0, so a width or height of 0 reads
    // as "keep the original".
    width_->setSpecialValueText(QString::fromUtf8("元のまま"));
    height_->setSpecialValueText(QString::fromUtf8("元のまま"));
    size->addWidget(width_);
    size->addWidget(new QLabel(QString::fromUtf8("×"), videoBox));
    size->addWidget(height_);
    video->addRow(QString::fromUtf8("サイズ:"), size);
    frameRate_ = new QDoubleSpinBox(videoBox);
    frameRate_->setObjectName("frameRate");
    frameRate_->setRange(0, 120);
    // Set before the value, because the box rounds to its current decimals: with the default of
    // two, 23.976 would become 23.98.
    frameRate_->setDecimals(3);
    // The setting is 16.16 fixed point, so 1964114 / 65536.0 shows as 29.970.
    frameRate_->setValue(s.frameRate / 65536.0);
    frameRate_->setSpecialValueText(QString::fromUtf8("元のまま"));
    frameRate_->setSuffix(" fps");
    video->addRow(QString::fromUtf8("フレームレート:"), frameRate_);
    // Whole kbps only: 64500 is shown as 64 and comes back from Result as 64000. A setting below 8
    // kbps is raised to 8 by the range.
    videoBitRate_ = spin(videoBox, "videoBitRate", 8, 100000, s.videoBitRate / 1000, " kbps");
    video->addRow(QString::fromUtf8("ビットレート:"), videoBitRate_);
    layout->addWidget(videoBox);

    auto *audioBox = new QGroupBox(QString::fromUtf8("サウンド"), this);
    auto *audio = new QFormLayout(audioBox);
    audioCodec_ =
        codeCombo(audioBox, "audioCodec",
                  {{"AAC", kAudioCodecAAC}, {"AMR (AACで書き出し)", kAudioCodecAMR}, {"なし", kCodecNone}},
                  s.audioCodec);
    audio->addRow(QString::fromUtf8("圧縮:"), audioCodec_);
    sampleRate_ = new QComboBox(audioBox);
    sampleRate_->setObjectName("sampleRate");
    for (int rate : {8000, 16000, 22050, 24000, 32000, 44100, 48000})
        sampleRate_->addItem(QString::number(rate / 1000.0) + " kHz", rate);
    // A rate outside the list, such as 11025, is appended as an extra last item and selected, so
    // opening and accepting the dialog does not change it.
    const int rateAt = sampleRate_->findData(s.sampleRate);
    if (rateAt < 0)
        sampleRate_->addItem(QString::number(s.sampleRate / 1000.0) + " kHz", s.sampleRate);
    sampleRate_->setCurrentIndex(rateAt >= 0 ? rateAt : sampleRate_->count() - 1);
    audio->addRow(QString::fromUtf8("サンプルレート:"), sampleRate_);
    channels_ = new QComboBox(audioBox);
    channels_->setObjectName("channels");
    channels_->addItem(QString::fromUtf8("モノラル"), 1);
    channels_->addItem(QString::fromUtf8("ステレオ"), 2);
    // Any channel count other than 1 is shown as stereo and comes back as 2.
    channels_->setCurrentIndex(s.channels == 1 ? 0 : 1);
    audio->addRow(QString::fromUtf8("チャンネル:"), channels_);
    audioBitRate_ = spin(audioBox, "audioBitRate", 4, 512, s.audioBitRate / 1000, " kbps");
    audio->addRow(QString::fromUtf8("ビットレート:"), audioBitRate_);
    layout->addWidget(audioBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (destination_) {
        // Nothing to write to until a file is named.
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        const auto named = [this, ok] { ok->setEnabled(!destination_->text().trimmed().isEmpty()); };
        // textChanged also fires for setText, so a path taken from the file chooser updates the OK
        // button just as typing does. The direct call below sets the state for the still empty
        // field.
        connect(destination_, &QLineEdit::textChanged, this, named);
        named();
    }
}

void ExportSettingsDialog::chooseDestination() {
    // Without a name yet the choice starts in the movie's folder.
    QString start = destination_->text();
    if (start.trimmed().isEmpty() && !request_.moviePath.empty())
        start = QFileInfo(QString::fromStdString(request_.moviePath)).absolutePath();
    // An empty path means the chooser was cancelled; the text already in the field is then kept.
    const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("書き出し先"), start);
    if (!path.isEmpty())
        destination_->setText(path);
}

ExportDialogRequest ExportSettingsDialog::Result() const {
    ExportDialogRequest r = request_;
    if (exporter_)
        r.subType = codeOf(exporter_);
    if (destination_)
        r.destination = destination_->text().toStdString();
    ExportSettings &s = r.settings;
    // The format follows the exporter chosen above, or the request's own subType when there was no
    // exporter box.
    s.format = r.subType;
    s.videoCodec = codeOf(videoCodec_);
    s.width = width_->value();
    s.height = height_->value();
    // Back to 16.16, with 0.5 added so that the cast rounds to nearest: 29.97 gives 1964113.92,
    // which is stored as 1964114 and not 1964113.
    s.frameRate = static_cast<std::int32_t>(frameRate_->value() * 65536.0 + 0.5);
    s.videoBitRate = videoBitRate_->value() * 1000;
    s.audioCodec = codeOf(audioCodec_);
    s.sampleRate = sampleRate_->currentData().toInt();
    s.channels = channels_->currentData().toInt();
    s.audioBitRate = audioBitRate_->value() * 1000;
    return r;
}

namespace {

// A worker's question to the event-loop thread and its answer. The worker
// waits for the answer or for its own stop, whichever comes first; after a
// stop the dialog, when it is up, closes as cancelled and its answer is not
// taken. The event-loop thread is never blocked by the worker.
struct DialogExchange {
    std::mutex mutex;
    std::condition_variable changed;
    // Carries the worker's settings in and, on acceptance, the dialog's result out.
    ExportDialogRequest request;            // guarded by mutex
    bool answered = false;                  // guarded by mutex
    bool accepted = false;                  // guarded by mutex
    bool abandoned = false;                 // guarded by mutex: the worker no longer waits
    ExportSettingsDialog *dialog = nullptr; // guarded by mutex; set and cleared on the event-loop thread
};

bool showDialog(ExportDialogRequest &request) {
    ExportSettingsDialog dialog(request, QApplication::activeWindow());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted)
        request = dialog.Result();
    return accepted;
}

// On the event-loop thread.
void answer(const std::shared_ptr<DialogExchange> &x) {
    ExportDialogRequest request;
    {
        // A stop may arrive before the event loop gets to this call; no dialog is built then.
        const std::lock_guard lock(x->mutex);
        if (x->abandoned)
            return;
        request = x->request;
    }
    ExportSettingsDialog dialog(request, QApplication::activeWindow());
    {
        // The second check and the publishing of the pointer share one lock. A stop therefore
        // either comes first and is seen here, or comes later and finds the dialog to close.
        const std::lock_guard lock(x->mutex);
        if (x->abandoned)
            return;
        x->dialog = &dialog;
    }
    // The mutex is not held while the dialog runs, since the stop callback needs it to mark the
    // exchange abandoned.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // This lock is declared after the dialog, so the pointer is cleared and the mutex released
    // before the dialog is destroyed.
    const std::lock_guard lock(x->mutex);
    x->dialog = nullptr;
    x->answered = true;
    x->accepted = accepted && !x->abandoned;
    if (x->accepted)
        x->request = dialog.Result();
    x->changed.notify_all();
}

// On a worker thread.
bool askFromWorker(QCoreApplication &app, ExportDialogRequest &request) {
    // Shared ownership is needed because after a stop the worker can return while answer is still
    // queued or running.
    const auto x = std::make_shared<DialogExchange>();
    // No lock is needed yet: the exchange is not visible to another thread until it is posted.
    x->request = request;
    fw::PostToEventLoop(&app, [x] { answer(x); });
    // If the stop was already requested, the callback runs right here in the constructor, on this
    // thread. The mutex must therefore not be held yet, or the callback would deadlock on it.
    const std::stop_callback onStop(ThreadStop(), [x] {
        const std::lock_guard lock(x->mutex);
        x->abandoned = true;
        if (ExportSettingsDialog *dialog = x->dialog)
            fw::PostToEventLoop(dialog, [dialog] { dialog->reject(); });
        x->changed.notify_all();
    });
    // Declared after onStop so that it unlocks first. The callback's destructor waits for a
    // callback running on another thread, which may itself be waiting for this mutex.
    std::unique_lock lock(x->mutex);
    x->changed.wait(lock, [&x] { return x->answered || x->abandoned; });
    // A stop that arrives after an accepted answer does not undo it; one that arrives before makes
    // this return false and leaves the caller's request as it was.
    if (!x->answered || !x->accepted)
        return false;
    request = x->request;
    return true;
}

} // namespace

void InstallExportSettingsDialog() {
    SetExportDialogRunner([](ExportDialogRequest &request) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return false;
        // The event-loop thread must not take the worker route: it would sleep waiting for an
        // answer that only its own loop can deliver.
        if (QThread::currentThread() == app->thread())
            return showDialog(request);
        return askFromWorker(*app, request);
    });
}

} // namespace qt::ui
