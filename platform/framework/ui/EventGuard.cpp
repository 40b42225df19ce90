/*
 * Keeps one process-wide report handler behind a mutex and passes each failure to it as a single
 * line, or to standard error when no handler is set or the handler itself throws.
 */
#include "platform/framework/ui/EventGuard.h"

#include <iostream>
#include <mutex>

namespace fw {

namespace {
std::mutex gHandlerMutex;
std::function<void(const std::string &)> &handlerSlot() {
    static std::function<void(const std::string &)> handler;
    return handler;
}
} // namespace

void SetEventExceptionHandler(std::function<void(const std::string &)> handler) {
    std::lock_guard lock(gHandlerMutex);
    handlerSlot() = std::move(handler);
}

void ReportEventException(const std::string &where, const std::string &message) {
    std::function<void(const std::string &)> handler;
    {
        // Copied under the lock but called after its release, so a handler may itself call
        // SetEventExceptionHandler without deadlock.
        std::lock_guard lock(gHandlerMutex);
        handler = handlerSlot();
    }
    const std::string line = where + ": " + message;
    bool reported = false;
    if (handler) {
        try {
            handler(line);
            reported = true;
        } catch (...) {
            reported = false; // a failing report handler falls back to standard error
        }
    }
    if (!reported)
        std::cerr << "event handler failed: " << line << std::endl;
}

} // namespace fw
