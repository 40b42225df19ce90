#pragma once
// The one place each desktop stand-in keeps the backend its callers use: the
// system's, made on first use, unless a test has installed another one.
// Installing none goes back to the system's.
#include <memory>
#include <mutex>

namespace desktop {

template <class Interface, class SystemBackend> class Backend {
public:
    Interface &Get() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!backend_)
            backend_ = std::make_shared<SystemBackend>();
        return *backend_;
    }
    void Set(std::shared_ptr<Interface> backend) {
        std::lock_guard<std::mutex> lock(mutex_);
        backend_ = std::move(backend);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<Interface> backend_;
};

} // namespace desktop
