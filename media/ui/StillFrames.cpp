/*
 * Opens movies and decodes single frames on the global thread pool, bringing each result back to
 * the event loop. Open and next both go through run, which takes a piece of work for the worker
 * and a delivery for the event loop. busy_, pending_, movie_ and generation_ are touched only on
 * the event loop and need no lock; the mailbox lock guards just the posting of results against
 * destruction. FramePicture is separate and simply paints the last image it was given.
 */
#include "media/ui/StillFrames.h"

#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QThreadPool>

#include <mutex>

#include "platform/framework/Timer.h"
#include "platform/quicktime/Movie.h"

// Lets workers hand results to the event loop only while the receiver lives:
// it is closed, under the lock, before the receiver goes, and a result posted
// before that is dropped with the receiver.
struct StillFrames::Mailbox {
    // Held through shared_ptr by each job as well, so a worker that ends after the StillFrames is
    // gone still finds a valid lock.
    std::mutex lock;
    bool open = true;
};

namespace {

double seconds(const qt::Movie &movie, qt::TimeValue t) {
    // Time 1500 at a scale of 600 is 2.5 s. The lower bound of 1 avoids dividing by a scale of
    // zero.
    return static_cast<double>(t) / std::max(movie.GetMovieTimeScale(), 1);
}

StillMovie describe(const qt::Movie &movie) {
    StillMovie m;
    m.ok = true;
    m.tracks = movie.GetMovieTrackCount();
    for (const qt::Track &t : movie.Tracks())
        if (t.media.type == qt::VideoMediaType && t.enabled && t.streamIndex >= 0)
            m.video = true;
    m.duration = seconds(movie, movie.GetMovieDuration());
    m.poster = seconds(movie, movie.GetMoviePosterTime());
    const qt::Rect box = movie.GetMovieBox();
    m.display = QSize(box.right - box.left, box.bottom - box.top);
    return m;
}

QImage toImage(const std::optional<qt::Picture> &p) {
    if (!p || p->width <= 0 || p->height <= 0)
        return {};
    // The QImage only borrows the bytes of p, hence the deep copy. The row length is given because
    // the rows are unpadded: a width of 5 takes 15 bytes, where QImage would assume 16.
    return QImage(reinterpret_cast<const uchar *>(p->rgb.data()), p->width, p->height, p->width * 3,
                  QImage::Format_RGB888)
        .copy();
}

} // namespace

StillFrames::StillFrames() : mailbox_(std::make_shared<Mailbox>()), receiver_(std::make_unique<QObject>()) {}

StillFrames::~StillFrames() {
    // Waits for a worker that is just posting; later ones see open as false and never touch
    // receiver_.
    const std::lock_guard lock(mailbox_->lock);
    mailbox_->open = false;
}

template <class Work, class Deliver> void StillFrames::run(Work work, Deliver deliver) {
    busy_ = true;
    QThreadPool::globalInstance()->start([work = std::move(work), deliver = std::move(deliver),
                                          box = mailbox_, receiver = receiver_.get(),
                                          generation = generation_, self = this]() mutable {
        auto result = work();
        const std::lock_guard lock(box->lock);
        if (!box->open)
            return;
        // Shared: the posted call is a std::function, which must be copyable.
        auto shared = std::make_shared<decltype(result)>(std::move(result));
        fw::PostToEventLoop(receiver, [deliver = std::move(deliver), shared, generation, self]() mutable {
            // Close raised the number, so this result is stale. busy_ is left alone because it may
            // already stand for a job of the next file.
            if (generation != self->generation_)
                return; // a file let go of
            // Cleared before deliver, so a Request made inside the callback starts at once; the
            // call to next below then finds busy_ set and does nothing.
            self->busy_ = false;
            deliver(std::move(*shared));
            self->next();
        });
    });
}

void StillFrames::Open(const std::string &path) {
    Close();
    run([path]() -> std::shared_ptr<const qt::Movie> { return qt::Movie::OpenMovieFile(path); },
        [this](std::shared_ptr<const qt::Movie> movie) {
            movie_ = std::move(movie);
            if (!movie_)
                pending_.reset();
            if (OnOpened)
                OnOpened(movie_ ? describe(*movie_) : StillMovie{});
        });
}

void StillFrames::Request(double at) {
    pending_ = at;
    if (!busy_)
        next();
}

void StillFrames::next() {
    if (busy_ || !movie_ || !pending_)
        return;
    // With a decode of 1.0 running, requests for 2.0 and then 3.0 leave only 3.0 here. The job
    // holds its own reference to the movie, so Close may drop movie_ meanwhile.
    const double at = *std::exchange(pending_, std::nullopt);
    run([movie = movie_, at] { return toImage(movie->GetMoviePict(movie->TimeValueFromSeconds(at))); },
        [this, at](QImage picture) {
            if (OnPicture)
                OnPicture(at, picture);
        });
}

void StillFrames::Close() {
    ++generation_;
    busy_ = false;
    pending_.reset();
    movie_.reset();
}

// --- The picture ----------------------------------------------------------------------------------

FramePicture::FramePicture(QWidget *parent) : QWidget(parent) {}

void FramePicture::SetPicture(const QImage &picture, QSize display) {
    picture_ = picture;
    display_ = display.isEmpty() ? picture.size() : display;
    update();
}

void FramePicture::Clear() {
    picture_ = QImage();
    update();
}

QRect FramePicture::PictureRect() const {
    if (picture_.isNull() || display_.isEmpty())
        return {};
    // A 640x480 movie in a 300x300 widget becomes 300x225 and is drawn from y = 37.
    const QSize fitted = display_.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void FramePicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (HasPicture()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(PictureRect(), picture_);
    }
}
