#pragma once
// The program's one kind of worker thread. An object that lives on the
// event-loop thread owns a Worker; the work runs on a std::jthread and is
// handed that thread's stop token, which it looks at between pieces of work
// (packets, chunks of a copy, items). Results go back as queued calls of the
// event loop (Post), and those run only while the Worker lives: a call still
// queued when its owner has gone is dropped.
//
// Destroying the Worker requests the stop and waits for the work to return,
// so work that honours its token never holds up the owner's end for long.
// Everything but Post is called on the owner's thread (the work learns of the
// stop through its token); Post may be called from any thread.
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace fw {

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Runs work on a new thread. The previous work, if any, is waited for first
    // (it is expected to have handed back its result already).
    void Start(std::function<void(std::stop_token stop)> work);
    // Asks the running work to stop; returns at once. Nothing when idle.
    void RequestStop();
    // Whether the stop of the current (or last) work was requested.
    bool StopRequested() const;
    // Waits for the running work to return.
    void Join();
    // Whether work was started and has not been waited for.
    bool Joinable() const { return thread_.joinable(); }
    // The current work's stop token (a token that never stops when idle).
    std::stop_token StopToken() const { return thread_.get_stop_token(); }

    // Runs call on the event-loop thread after the current handler, from any
    // thread; dropped when this Worker has gone by then.
    void Post(std::function<void()> call) const;

private:
    // Read by queued calls on the event-loop thread; set false (on that
    // thread) when the Worker goes.
    std::shared_ptr<bool> alive_;
    std::jthread thread_;
};

} // namespace fw
