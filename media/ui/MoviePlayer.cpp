#include "media/ui/MoviePlayer.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtGlobal>

namespace {

PreviewFactory &factorySlot() {
    static PreviewFactory factory;
    return factory;
}

// Qt Multimedia with its FFmpeg backend (the GStreamer one needs plug-ins a
// desktop may lack).
class QtPreview : public PreviewBackend {
public:
    QtPreview() {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        widget_ = new QWidget;
        auto *column = new QVBoxLayout(widget_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        video_ = new QVideoWidget;
        column->addWidget(video_, 1);
        auto *bar = new QWidget;
        bar->setFixedHeight(16);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        play_ = new QToolButton;
        play_->setText("▶");
        play_->setAutoRaise(true);
        play_->setFixedSize(16, 16);
        slider_ = new QSlider(Qt::Horizontal);
        row->addWidget(play_);
        row->addWidget(slider_, 1);
        column->addWidget(bar);

        player_ = std::make_unique<QMediaPlayer>();
        audio_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(audio_.get());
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
                         });
        QObject::connect(player_.get(), &QMediaPlayer::durationChanged, widget_,
                         [this](qint64 ms) { slider_->setRange(0, static_cast<int>(ms)); });
        QObject::connect(player_.get(), &QMediaPlayer::positionChanged, widget_, [this](qint64 ms) {
            if (!slider_->isSliderDown())
                slider_->setValue(static_cast<int>(ms));
        });
        QObject::connect(slider_, &QSlider::sliderMoved, widget_, [this](int ms) { player_->setPosition(ms); });
        QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, widget_,
                         [this](QMediaPlayer::MediaStatus s) {
                             if (s == QMediaPlayer::LoadedMedia)
                                 finish({true, (player_->hasVideo() ? 1 : 0) + (player_->hasAudio() ? 1 : 0)});
                             else if (s == QMediaPlayer::InvalidMedia)
                                 finish({});
                         });
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, widget_,
                         [this](QMediaPlayer::Error, const QString &) { finish({}); });
    }
    ~QtPreview() override {
        // The widget belongs to the control; the player goes first.
        player_->stop();
        player_.reset();
    }

    QWidget *Widget() override { return widget_; }
    void Load(const std::string &path, std::function<void(Loaded)> done) override {
        done_ = std::move(done);
        player_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    double Position() const override { return static_cast<double>(player_->position()) / 1000.0; }
    void Unload() override {
        done_ = nullptr;
        player_->stop();
        player_->setSource(QUrl());
    }

private:
    void finish(Loaded result) {
        if (auto done = std::exchange(done_, nullptr))
            done(result);
    }

    QWidget *widget_ = nullptr;
    QVideoWidget *video_ = nullptr;
    QToolButton *play_ = nullptr;
    QSlider *slider_ = nullptr;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    std::function<void(Loaded)> done_;
};

} // namespace

void SetPreviewFactory(PreviewFactory factory) { factorySlot() = std::move(factory); }

MoviePlayer::MoviePlayer() {
    backend_ = factorySlot() ? factorySlot()() : std::make_unique<QtPreview>();
    setWidget(backend_->Widget());
}

MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::Load(const std::string &path, std::function<void(PreviewBackend::Loaded)> done) {
    backend_->Load(path, std::move(done));
}

void MoviePlayer::Unload() { backend_->Unload(); }

double MoviePlayer::Position() const { return backend_->Position(); }
