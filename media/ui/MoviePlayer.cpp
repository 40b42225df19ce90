/*
 * Opens a movie in two ways at once: QMediaPlayer, which can play it, and StillFrames, which only
 * decodes single frames. Load starts both where a player could be made; their answers land in
 * qtResult_ and still_, and settle weighs the two, picks the mode and reports the outcome through
 * done. From then on mode_ decides what a slider move, a player signal or a call to Position
 * means. Unload takes everything back to idle, and Load begins with it. MoviePlayer itself only
 * picks the backend, shows its widget and forwards calls.
 */
#include "media/ui/MoviePlayer.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtGlobal>

#include <algorithm>
#include <optional>

#include "media/ui/StillFrames.h"

namespace {

// A static inside a function is built on first use, so a factory can be installed before main
// without depending on the order of static initialisation. It starts empty, which means the
// desktop preview.
PreviewFactory &factorySlot() {
    static PreviewFactory factory;
    return factory;
}

// Whether Qt Multimedia can show a movie on this screen at all.
bool qtCanPlay() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// The desktop preview: Qt Multimedia (with its FFmpeg backend: the GStreamer
// one needs plug-ins a desktop may lack) plays the movie, and until it first
// plays a still picture of the frame at the player's position stands in the
// picture's place. Where Qt Multimedia cannot play the file, the picture
// shows the frame the slider chooses, and the play button is off.
class DesktopPreview : public PreviewBackend {
public:
    DesktopPreview() {
        widget_ = new QWidget;
        auto *column = new QVBoxLayout(widget_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        pages_ = new QStackedWidget;
        picture_ = new FramePicture;
        // The first page added to a QStackedWidget is the one it shows, so the still picture is in
        // front until something switches to the video page.
        pages_->addWidget(picture_);
        column->addWidget(pages_, 1);
        auto *bar = new QWidget;
        bar->setFixedHeight(16);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        play_ = new QToolButton;
        play_->setText("▶");
        play_->setAutoRaise(true);
        play_->setFixedSize(16, 16);
        // Only settle turns the button on, once Qt Multimedia has loaded the file.
        play_->setEnabled(false);
        slider_ = new QSlider(Qt::Horizontal);
        // Slider values are milliseconds, so one arrow key step is a tenth of a second.
        slider_->setSingleStep(100);
        row->addWidget(play_);
        row->addWidget(slider_, 1);
        column->addWidget(bar);

        frames_.OnOpened = [this](const StillMovie &movie) {
            // Stored even when the file did not open: settle must tell "no movie" (a value with ok
            // false) from "no answer yet" (no value).
            still_ = movie;
            settle();
        };
        frames_.OnPicture = [this](double, const QImage &picture) {
            // A frame that could not be decoded leaves the previous picture standing.
            if (!picture.isNull())
                picture_->SetPicture(picture, still_ ? still_->display : QSize());
        };
        QObject::connect(slider_, &QSlider::valueChanged, widget_, [this](int ms) {
            // Only moves by the user get here, since setSlider blocks the signal. Before the first
            // play a move does both things: it seeks the player and asks for the still of the new
            // position.
            if (mode_ == Mode::Qt)
                player_->setPosition(ms);
            if (mode_ == Mode::Stills || (mode_ == Mode::Qt && !played_))
                frames_.Request(ms / 1000.0);
        });
        if (qtCanPlay())
            makePlayer();
    }
    ~DesktopPreview() override {
        // The widget belongs to the control; the player goes first.
        if (player_) {
            player_->stop();
            player_.reset();
        }
    }

    QWidget *Widget() override { return widget_; }
    void Load(const std::string &path, std::function<void(Loaded)> done) override {
        // This also drops the done of a load still under way, which then is not called.
        Unload();
        done_ = std::move(done);
        // Set before either open starts, because qtLoaded ignores answers that come in any other
        // mode.
        mode_ = Mode::Loading;
        frames_.Open(path);
        // Without a player the Qt answer is recorded as a failure at once, so settle waits for the
        // stills alone.
        if (player_)
            player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        else
            qtResult_ = Loaded{};
    }
    double Position() const override {
        switch (mode_) {
        case Mode::Qt:
            return static_cast<double>(player_->position()) / 1000.0;
        case Mode::Stills:
            return slider_->value() / 1000.0;
        default:
            return 0;
        }
    }
    void Unload() override {
        // The state is cleared before the player is stopped: with mode_ at Idle, signals that the
        // stop and the empty source set off can neither report a result nor move the slider to a
        // position.
        done_ = nullptr;
        mode_ = Mode::Idle;
        played_ = false;
        qtResult_.reset();
        still_.reset();
        frames_.Close();
        picture_->Clear();
        pages_->setCurrentWidget(picture_);
        play_->setEnabled(false);
        setSlider(0, 0);
        if (player_) {
            player_->stop();
            player_->setSource(QUrl());
        }
    }

private:
    // Load goes from Idle to Loading, settle from there to Qt or Stills, and Unload back to Idle.
    // Stills is also the end state of a file that neither side can show.
    enum class Mode { Idle, Loading, Qt, Stills };

    void makePlayer() {
        // Qt reads this variable when it loads its multimedia backend, so it must be set before
        // the first QMediaPlayer is made. A value set from outside wins.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        player_ = std::make_unique<QMediaPlayer>();
        if (!player_->isAvailable()) {
            // A null player_ is how the rest of the class knows that only stills are possible.
            player_.reset();
            return;
        }
        audio_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(audio_.get());
        video_ = new QVideoWidget;
        pages_->addWidget(video_);
        player_->setVideoOutput(video_);
        QObject::connect(play_, &QToolButton::clicked, widget_, [this] {
            if (player_->playbackState() == QMediaPlayer::PlayingState)
                player_->pause();
            else
                player_->play();
        });
        QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, widget_,
                         [this](QMediaPlayer::PlaybackState s) {
                             play_->setText(s == QMediaPlayer::PlayingState ? "❚❚" : "▶");
                             // played_ stays true until Unload, so pausing keeps the video page
                             // and no more stills are asked for.
                             if (s == QMediaPlayer::PlayingState && mode_ == Mode::Qt) {
                                 played_ = true;
                                 pages_->setCurrentWidget(video_);
                             }
                         });
        QObject::connect(player_.get(), &QMediaPlayer::durationChanged, widget_, [this](qint64 ms) {
            // In Stills mode the range comes from the decoded movie, and a late duration from the
            // player must not replace it.
            if (mode_ != Mode::Stills)
                setSlider(static_cast<int>(ms), slider_->value());
        });
        QObject::connect(player_.get(), &QMediaPlayer::positionChanged, widget_, [this](qint64 ms) {
            // While the user holds the handle, playback must not pull it away.
            if (mode_ == Mode::Qt && !slider_->isSliderDown())
                setSlider(slider_->maximum(), static_cast<int>(ms));
        });
        QObject::connect(
            player_.get(), &QMediaPlayer::mediaStatusChanged, widget_, [this](QMediaPlayer::MediaStatus s) {
                // Counts kinds of track, not tracks: a movie with a picture and two sound tracks
                // gives 1 + 1 = 2.
                if (s == QMediaPlayer::LoadedMedia)
                    qtLoaded({true, (player_->hasVideo() ? 1 : 0) + (player_->hasAudio() ? 1 : 0),
                              player_->hasVideo()});
                else if (s == QMediaPlayer::InvalidMedia)
                    qtLoaded({});
            });
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, widget_,
                         [this](QMediaPlayer::Error, const QString &) { qtLoaded({}); });
    }

    void qtLoaded(Loaded result) {
        // The first answer counts. One bad file can bring both InvalidMedia and errorOccurred, and
        // the second must not settle the load again.
        if (mode_ != Mode::Loading || qtResult_)
            return;
        qtResult_ = result;
        settle();
    }

    // Called as each of the two opens ends: Qt Multimedia plays what it can;
    // once it has failed and the movie toolbox has answered, the stills take over.
    void settle() {
        // This branch can run twice for one file. If Qt answers first, the first pass reports
        // success and the second, when still_ arrives, only fetches the still; if the stills
        // answer first, one pass does both.
        if (qtResult_ && qtResult_->ok) {
            if (mode_ == Mode::Loading) {
                mode_ = Mode::Qt;
                play_->setEnabled(true);
                finish(*qtResult_);
            }
            if (still_ && !played_) {
                if (still_->video)
                    frames_.Request(slider_->value() / 1000.0);
                else
                    pages_->setCurrentWidget(video_); // nothing decodes here: the player's own picture
            }
            return;
        }
        // A Qt failure alone decides nothing; the load stays open until the stills have answered
        // too.
        if (!qtResult_ || !still_ || mode_ != Mode::Loading)
            return;
        mode_ = Mode::Stills;
        if (!still_->ok || !still_->video) {
            finish({}); // sound alone cannot be played here: nothing to show
            return;
        }
        // A representative frame: the poster, or a tenth of the way in (the
        // first frames are often black).
        const double at = still_->poster > 0 ? still_->poster : still_->duration / 10;
        // The cap of 2.0e9 ms keeps the value within int, whose largest is 2147483647. A 60 s
        // movie without a poster time gets a range of 60000, a page step of 6000 and a start at
        // 6000.
        const int duration = static_cast<int>(std::min(still_->duration * 1000.0, 2.0e9));
        slider_->setPageStep(std::max(1000, duration / 10));
        setSlider(duration, static_cast<int>(at * 1000.0));
        // Asks for the slider's value rather than at, since the slider limits it to its range and
        // the two must agree.
        frames_.Request(slider_->value() / 1000.0);
        finish({true, still_->tracks, true});
    }

    // Moves the slider without it counting as the user's move.
    void setSlider(int maximum, int value) {
        // Without the block, each position update from the player would come back through
        // valueChanged as a seek.
        const QSignalBlocker quiet(slider_);
        // The range goes first, because setValue limits the value to the range in force.
        slider_->setRange(0, std::max(maximum, 0));
        slider_->setValue(value);
    }

    void finish(Loaded result) {
        // done_ is emptied before the call, so it runs at most once and may itself call Load,
        // whose new done_ then stays in place.
        if (auto done = std::exchange(done_, nullptr))
            done(result);
    }

    QWidget *widget_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    FramePicture *picture_ = nullptr;
    QVideoWidget *video_ = nullptr;
    QToolButton *play_ = nullptr;
    QSlider *slider_ = nullptr;
    // Null where no player could be made. Mode::Qt is reached only through this player's own
    // signals, so code in that mode uses it unchecked.
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    StillFrames frames_;
    Mode mode_ = Mode::Idle;
    bool played_ = false;
    std::optional<Loaded> qtResult_;
    std::optional<StillMovie> still_;
    std::function<void(Loaded)> done_;
};

} // namespace

void SetPreviewFactory(PreviewFactory factory) {
    factorySlot() = std::move(factory);
}

MoviePlayer::MoviePlayer() {
    // The factory is asked once for each control, so installing another one does not touch
    // controls already made.
    backend_ = factorySlot() ? factorySlot()() : std::make_unique<DesktopPreview>();
    setWidget(backend_->Widget());
}

// Members go before the base class, so the backend and its player end while the widget held by the
// control still exists.
MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::Load(const std::string &path, std::function<void(PreviewBackend::Loaded)> done) {
    backend_->Load(path, std::move(done));
}

void MoviePlayer::Unload() {
    backend_->Unload();
}

double MoviePlayer::Position() const {
    return backend_->Position();
}
