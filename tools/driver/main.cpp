// vm-tooldriver: runs one in-process container tool on a command line, the way
// the conversion engine does, for tests and benchmarks.
//
//   vm-tooldriver 'cores/RADEVuzavur "in.mp4" "out.mp4" "x.ini"'
//
// Several arguments are joined with blanks into one line. The tool is chosen
// by the word the line contains; its log lines go to stdout, its error number
// goes to stderr ("vm-tooldriver: result N"), and the exit status is 0 only
// for 0: a result from 1 to 255 is the status itself, any other (a negative
// movie toolbox error such as -2048, or a larger number) is 255.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/OrlanLapperLog.h"
#include "platform/framework/WellKnownFolders.h"
#include "tools/RADEVuzavur.h"
#include "tools/ToolCommandLine.h"
#include "tools/VI3ZARUzirezu.h"
#if __has_include("tools/ZadaDevedez.h")
#include "tools/ZadaDevedez.h"
#define VM_TOOLDRIVER_HAS_ESDS 1
#endif

namespace {

class StdoutLogSink : public OrlanLapper::LogSink {
public:
    void AppendLogLine(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
};

std::unique_ptr<tools::ToolObject> toolFor(const std::string &line) {
    if (line.find(tools::kRewriterWord) != std::string::npos)
        return std::make_unique<CRADEVuzavur>(line);
    if (line.find(tools::kQuickTimeToolWord) != std::string::npos)
        return std::make_unique<tools::CVI3ZARUzirezu>(line);
#ifdef VM_TOOLDRIVER_HAS_ESDS
    if (line.find(tools::kEsdsPatcherWord) != std::string::npos)
        return std::make_unique<tools::CZadaDevedez>(line);
#endif
    return nullptr;
}

// An exit status keeps only 8 bits: a result that does not fit must not wrap
// to 0 and pass for success.
int exitStatus(std::int32_t result) {
    return result >= 0 && result <= 255 ? static_cast<int>(result) : 255;
}

} // namespace

int main(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // The tools run as in the program, which loads its plug-in from its own folder.
    fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(VIDMORI_MACOS_DIR "/vidmori"));
    auto sink = std::make_shared<StdoutLogSink>();
    const OrlanLapper::TargetCWinGuard target(sink);
    std::unique_ptr<tools::ToolObject> tool = toolFor(line);
    if (!tool) {
        std::fprintf(stderr, "vm-tooldriver: the line names no in-process tool: %s\n", line.c_str());
        return 127;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = tool->Run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "vm-tooldriver: result %d\n", static_cast<int>(result));
    // The run alone, without the process start (in the program the libraries
    // are loaded once).
    std::fprintf(stderr, "vm-tooldriver: run seconds %.3f\n", took.count());
    return exitStatus(result);
}
