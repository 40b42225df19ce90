#pragma once
// A place where a window of another folder installs itself so the main window
// can hand it work without including it; empty until the program's start-up
// installs one.
#include <functional>
#include <utility>

template <typename... Args> class WindowHook {
public:
    using Handler = std::function<void(Args...)>;

    // An empty function removes the installed window.
    void Set(Handler handler) { handler_ = std::move(handler); }
    bool Available() const { return static_cast<bool>(handler_); }
    // Hands the work on; false (and nothing done) when no window is installed.
    // A copy runs, so the handler may replace itself while it runs.
    bool Call(Args... args) const {
        Handler handler = handler_;
        if (!handler)
            return false;
        handler(std::forward<Args>(args)...);
        return true;
    }

private:
    Handler handler_;
};
