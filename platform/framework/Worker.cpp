/*
 * Runs one piece of work at a time on its own thread and ties queued calls to a shared flag.
 */
#include "platform/framework/Worker.h"

#include "platform/framework/Timer.h"

namespace fw {

Worker::Worker() : alive_(std::make_shared<bool>(true)) {}

// The flag falls before the wait, so calls the work queues while ending are dropped too.
Worker::~Worker() {
    *alive_ = false;
    RequestStop();
    Join();
}

void Worker::Start(std::function<void(std::stop_token)> work) {
    Join();
    thread_ = std::jthread([work = std::move(work)](std::stop_token stop) { work(std::move(stop)); });
}

void Worker::RequestStop() {
    thread_.request_stop();
}

bool Worker::StopRequested() const {
    return thread_.get_stop_token().stop_requested();
}

void Worker::Join() {
    if (thread_.joinable())
        thread_.join();
}

void Worker::Post(std::function<void()> call) const {
    PostToEventLoop(std::weak_ptr<bool>(alive_), std::move(call));
}

} // namespace fw
