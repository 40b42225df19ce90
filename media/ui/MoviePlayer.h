#pragma once
// A small movie player control: the picture above a controller bar with a
// play/pause button and a position slider. The backend is chosen in one
// place: on the desktop Qt Multimedia plays the movie, with a still picture
// of it until it first plays; where Qt Multimedia cannot play it (no
// multimedia backend, an offscreen screen, a format it does not read) the
// control shows still pictures decoded by the movie toolbox, the slider
// choosing the frame. Tests install a fake (SetPreviewFactory).
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/ui/Control.h"

class QWidget;

// What plays a movie for the control.
class PreviewBackend {
public:
    struct Loaded {
        bool ok = false;    // the control has something to show or play
        int tracks = 0;     // its audio and video tracks
        bool video = false; // it has a picture
    };
    virtual ~PreviewBackend() = default;
    // The widget the control shows; the control owns it.
    virtual QWidget *Widget() = 0;
    // Loads the file without playing it; done runs once, on the event loop,
    // when the backend knows whether it plays.
    virtual void Load(const std::string &path, std::function<void(Loaded)> done) = 0;
    // The playing position in seconds.
    virtual double Position() const = 0;
    // Stops and lets go of the file.
    virtual void Unload() = 0;
};

using PreviewFactory = std::function<std::unique_ptr<PreviewBackend>()>;
// Installs the backend of every player made afterwards; none goes back to the desktop one.
void SetPreviewFactory(PreviewFactory factory);

class MoviePlayer : public fw::Control {
public:
    MoviePlayer();
    ~MoviePlayer() override;
    std::string Kind() const override { return "MoviePlayer"; }

    void Load(const std::string &path, std::function<void(PreviewBackend::Loaded)> done);
    void Unload();
    double Position() const;
    PreviewBackend &Backend() const { return *backend_; }

private:
    std::unique_ptr<PreviewBackend> backend_;
};
