/*
 * Keeps one stop token per thread; scopes nest, so they must end in reverse order on their own
 * thread.
 */
#include "platform/quicktime/ThreadStop.h"

#include <utility>

namespace qt {

namespace {
thread_local std::stop_token threadStop;
} // namespace

std::stop_token ThreadStop() {
    return threadStop;
}

ThreadStopScope::ThreadStopScope(std::stop_token stop)
    : previous_(std::exchange(threadStop, std::move(stop))) {}

ThreadStopScope::~ThreadStopScope() {
    threadStop = std::move(previous_);
}

} // namespace qt
