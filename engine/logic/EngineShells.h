#pragma once
// The two child-process shells of a window's run.
//
// ffmpegShell runs the window's ffmpeg steps, one after another (the window
// keeps one for all its jobs). MyShell runs one other command line (curl, the
// title tool) and is dropped when its step ends. Both are asynchronous: the
// step's timer polls them; IsCmp turns true in the poll that sees the child end
// and is set back to false by the step that took notice.
//
// ffmpeg asks "Overwrite? [y/N]" on its standard input when its output exists
// and then waits; ffmpegShell's Poll answers "N" at once, so ffmpeg gives up
// (the job fails) instead of blocking the window's queue. The question is
// looked for in all output as it is read, so a ReadAll that takes it before a
// Poll has seen it still gets it answered at the next Poll.
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Shell.h"

class ffmpegShell : public fw::Shell {
public:
    explicit ffmpegShell(int mode = fw::Shell::ModeAsynchronous);

    // The child has completed (set by Completed, cleared by the step).
    bool IsCmp = false;
    // The overwrite prompt of the current child was answered "N".
    bool OverwriteRefused = false;

    // Starts a child, clearing IsCmp and the prompt state first.
    bool Execute(const std::vector<std::string> &argv);
    bool Execute(const std::string &program, const std::vector<std::string> &args);
    // fw::Shell::Poll, then the answer to an overwrite prompt read so far.
    void Poll();

protected:
    void Completed() override;
    void OutputRead(std::string_view text) override;

private:
    bool promptSeen_ = false;
    std::string promptTail_; // the end of the output so far, for a question split between reads
};

class MyShell : public fw::Shell {
public:
    explicit MyShell(int mode = fw::Shell::ModeAsynchronous);

    bool IsCmp = false;
    // The program of the line being run (its first word).
    std::string mCmd;

    bool Execute(const std::vector<std::string> &argv);

protected:
    void Completed() override;
};
