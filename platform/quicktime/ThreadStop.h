#pragma once
// The stop of the work a thread hands the movie toolbox. A tool running on a
// worker sets its step's stop token for the calls it makes (through the
// plug-in too: this state lives in this shared library, one per thread, like
// the last error); an export then ends between two packets and a flattening
// between two pieces of its copy, with userCanceledErr and no output, and a
// settings dialog asked for meanwhile answers as cancelled.
#include <stop_token>

namespace qt {

// The calling thread's stop token; one that never stops when none was set.
std::stop_token ThreadStop();

// Sets the calling thread's stop token while it lives, then restores the one before.
class ThreadStopScope {
public:
    explicit ThreadStopScope(std::stop_token stop);
    ~ThreadStopScope();
    ThreadStopScope(const ThreadStopScope &) = delete;
    ThreadStopScope &operator=(const ThreadStopScope &) = delete;

private:
    std::stop_token previous_;
};

} // namespace qt
