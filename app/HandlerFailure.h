#pragma once
// A handler of the main window's class that goes on after a failure writes
// what failed into the window's log, so no failure passes unseen: the line
// reads "Internal error=<where>: <what>". Call it inside a catch block.
#include <exception>
#include <string>

#include "app/cWin.h"
#include "foundation/OrlanLapperLog.h"

inline void LogHandlerFailure(const cWin &w, const std::string &where) {
    std::string what;
    try {
        throw;
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    OrlanLapper::writeLn(w.LogSink().get(), where + ": " + what, "Internal error");
}
