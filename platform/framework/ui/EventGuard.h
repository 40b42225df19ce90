#pragma once
// Every event handler that the widget layer calls runs inside Guard: an
// exception thrown by a handler never reaches Qt's event loop. The failure is
// reported to a settable handler (by default a line on standard error) and the
// loop goes on; the code that raised the event sees nothing of it.
#include <functional>
#include <string>
#include <utility>

namespace fw {

// Receives "<where>: <message>" for every exception a handler threw. An empty
// function restores the default (standard error).
void SetEventExceptionHandler(std::function<void(const std::string &)> handler);
void ReportEventException(const std::string &where, const std::string &message);

// Runs f; an exception is reported and swallowed. Returns f's result, or
// fallback when it threw.
template <typename R, typename F> R Guard(const std::string &where, R fallback, F &&f) {
    try {
        return f();
    } catch (const std::exception &e) {
        ReportEventException(where, e.what());
    } catch (...) {
        ReportEventException(where, "unknown exception");
    }
    return fallback;
}

template <typename F> void Guard(const std::string &where, F &&f) {
    try {
        f();
    } catch (const std::exception &e) {
        ReportEventException(where, e.what());
    } catch (...) {
        ReportEventException(where, "unknown exception");
    }
}

} // namespace fw
