#pragma once
// Still pictures of a movie for the preview: the movie is opened and its
// frames are decoded with the movie toolbox on a worker thread, so a big file
// never holds up the event loop. One picture is decoded at a time; a request
// made meanwhile waits, and a newer one replaces it (dragging a slider asks
// for many). Results come back on the event loop; those of a file let go of
// in between are dropped.
#include <QImage>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace qt {
class Movie;
}

// What the preview needs to know of an opened file.
struct StillMovie {
    bool ok = false;    // it opened as a movie
    bool video = false; // it has a picture to show
    int tracks = 0;
    double duration = 0; // seconds
    double poster = 0;   // the poster frame's time, seconds
    QSize display;       // the movie's display size (its aspect); may be empty
};

class StillFrames {
public:
    StillFrames();
    ~StillFrames();
    StillFrames(const StillFrames &) = delete;
    StillFrames &operator=(const StillFrames &) = delete;

    // Run on the event loop.
    std::function<void(const StillMovie &)> OnOpened;
    // The picture at seconds; a null image when it could not be decoded.
    std::function<void(double seconds, const QImage &)> OnPicture;

    void Open(const std::string &path);
    // Requests made before the file has opened wait for it.
    void Request(double seconds);
    // Lets go of the file; nothing more arrives for it.
    void Close();

private:
    struct Mailbox;
    template <class Work, class Deliver> void run(Work work, Deliver deliver);
    void next();

    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<const qt::Movie> movie_;
    unsigned generation_ = 0;
    bool busy_ = false;
    std::optional<double> pending_;
};

// One picture, scaled into the widget with the movie's aspect, centred on black.
class FramePicture : public QWidget {
    Q_OBJECT
public:
    explicit FramePicture(QWidget *parent = nullptr);
    // display gives the aspect; an empty one takes the picture's own.
    void SetPicture(const QImage &picture, QSize display);
    void Clear();
    bool HasPicture() const { return !picture_.isNull(); }
    // Where the picture is drawn.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    QSize display_;
};
