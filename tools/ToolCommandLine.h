#pragma once
// The command line of an in-process container tool.
//
// The engine hands a tool object one whole expanded command line. The line is
// cut at single blanks; text between double quote characters is one argument
// (its blanks kept, the quotes removed). Element 0 is the first word of the
// line, the tool's own path. There is no escape character.
#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tools {

// Splits a tool command line into its arguments. Empty fields (two blanks in a
// row, a blank at either end) are kept as empty arguments; an empty line gives
// one empty argument.
std::vector<std::string> SplitToolCommandLine(const std::string &line);

// The argument members every tool object carries.
class ToolCommandLine {
public:
    ToolCommandLine() = default;
    // Constructor(line): splits the line, then Constructor(args).
    explicit ToolCommandLine(const std::string &line);
    // Constructor(args).
    explicit ToolCommandLine(std::vector<std::string> args);

    void SetLine(const std::string &line);
    void SetArgs(std::vector<std::string> args);

    // The arguments in the order of the line; element 0 is the tool's path.
    std::vector<std::string> ParamStr;
    // Index of the last element of ParamStr: the number of arguments after the
    // tool's path; -1 for an empty list.
    int32_t ParamCount = -1;
    // Element 0 of ParamStr; empty when the list is empty.
    std::string EXEName;
};

// The result of a tool whose step was stopped (the user's cancel); the
// step then ends with the stop's own error number.
inline constexpr int32_t kStoppedResult = -128;

// Thrown inside a tool when its stop was requested; the tool's run operation
// catches it, leaves no output behind and returns kStoppedResult.
class ToolStopped : public std::runtime_error {
public:
    ToolStopped() : std::runtime_error("A>処理を中止しました。") {}
};

// The contract between the engine and a tool object: one object serves one
// command line, its run operation is called once and its result is the job
// error number (0 = success). Tool classes keep their own run operation name
// (DoRADEVuzavur, DoZadaDevedez, ...) and forward Run() to it.
//
// The engine runs a tool on its window's worker thread and hands it the
// worker's stop token first; a tool looks at it between pieces of work (a
// chunk of a copy, an atom, a packet) and ends soon after a stop.
class ToolObject {
public:
    virtual ~ToolObject() = default;
    virtual int32_t Run() = 0;

    // The stop of the step the tool runs in; by default one that never comes.
    void SetStop(std::stop_token stop) { mStop = std::move(stop); }
    const std::stop_token &Stop() const { return mStop; }
    bool StopRequested() const { return mStop.stop_requested(); }
    // Throws ToolStopped when the stop was requested.
    void ThrowIfStopped() const {
        if (StopRequested())
            throw ToolStopped();
    }

private:
    std::stop_token mStop;
};

// The word of a command line that names each in-process tool.
inline constexpr const char *kRewriterWord = "cores/RADEVuzavur";
inline constexpr const char *kQuickTimeToolWord = "cores/VI3ZARUzirezu";
inline constexpr const char *kEsdsPatcherWord = "cores/ZADADevedez";

} // namespace tools
