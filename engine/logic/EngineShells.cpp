#include "engine/logic/EngineShells.h"

#include "platform/ffmpeg/FFmpegDialect.h"

ffmpegShell::ffmpegShell(int mode) : fw::Shell(mode) {}

bool ffmpegShell::Execute(const std::vector<std::string> &argv) {
    IsCmp = false;
    OverwriteRefused = false;
    return fw::Shell::Execute(argv);
}

bool ffmpegShell::Execute(const std::string &program, const std::vector<std::string> &args) {
    IsCmp = false;
    OverwriteRefused = false;
    return fw::Shell::Execute(program, args);
}

void ffmpegShell::Poll() {
    fw::Shell::Poll();
    if (OverwriteRefused || !ffmpegdialect::IsOverwritePrompt(Result()))
        return;
    OverwriteRefused = true;
    if (IsRunning())
        Write(std::string(ffmpegdialect::kOverwriteAnswer));
}

void ffmpegShell::Completed() {
    IsCmp = true;
    fw::Shell::Completed();
}

MyShell::MyShell(int mode) : fw::Shell(mode) {}

bool MyShell::Execute(const std::vector<std::string> &argv) {
    IsCmp = false;
    mCmd = argv.empty() ? std::string() : argv.front();
    return fw::Shell::Execute(argv);
}

void MyShell::Completed() {
    IsCmp = true;
    fw::Shell::Completed();
}
