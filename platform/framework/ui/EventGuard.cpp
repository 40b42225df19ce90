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
        std::lock_guard lock(gHandlerMutex);
        handler = handlerSlot();
    }
    const std::string line = where + ": " + message;
    if (handler) {
        try {
            handler(line);
            return;
        } catch (...) {
            // A failing report handler falls back to standard error.
        }
    }
    std::cerr << "event handler failed: " << line << std::endl;
}

} // namespace fw
