/*
 * Runs programs as child processes with their output captured, and assembles small MP4-like byte
 * strings for the tests. The runner forks, drains both pipes of the child until they close, then
 * reaps it and turns its end into a status. The builders work from the inside out: encoded text
 * goes into entries, entries into a title atom, and that atom into a whole file. Size fields are
 * computed from the bytes passed in, while entry and record counts can be given separately, so a
 * test can make them disagree with the content.
 */
#include "tests/tagwright/TagwrightTestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twtest {

namespace {

constexpr auto kHangGuard = std::chrono::seconds(60);

// Setting the descriptor to -1 marks the stream as finished: the loop in run() ends on it, poll()
// skips it and a second call does nothing.
void closeFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              std::optional<std::uint64_t> fileSizeLimit) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of `words`, so the loop takes references and `words` must stay
    // untouched until execv.
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child closes the original pipe ends after dup2, so end of file reaches the parent once
    // descriptors 1 and 2 are gone. Exit status 127 means execv failed.
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        if (fileSizeLimit) {
            // Both the ignored signal and the limit survive execv, so they can be set here for the
            // new program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    RunResult result;
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string *sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    bool killed = false;
    // Both pipes are read in turn as data comes; reading one to its end first could block a child
    // that has filled the other.
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd pfd[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // The 200 ms timeout lets the deadline below be checked even while the child is silent.
        const int ready = ::poll(pfd, 2, 200);
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0 && (pfd[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
                if (n > 0)
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR)
                    closeFd(fds[i]);
            }
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    closeFd(fds[0]);
    closeFd(fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once the guard has fired the status is -1, whatever waitpid reports.
    result.status = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string toolPath() {
    return VIDMORI_APP_DIR "/cores/tagwright";
}

RunResult runTool(const std::vector<std::string> &args, std::optional<std::uint64_t> fileSizeLimit) {
    return run(toolPath(), args, fileSizeLimit);
}

bool haveProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets the last folder be tried: for "/a:/b" start goes 0, 3, 6 and stops beyond size 5.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

Bytes utf16be(const std::u16string &text) {
    Bytes out;
    for (char16_t u : text)
        out += be16(u);
    return out;
}

Bytes mtdtEntry(std::uint32_t type, const Bytes &text) {
    // The 10 is length (2), type (4) and language bytes (4), so an 8-byte text gives 18. The text
    // may have at most 65525 bytes to fit the 16-bit field.
    return be16(static_cast<std::uint16_t>(10 + text.size())) + be32(type) + Bytes("\x15\xC7\x00\x01", 4) +
           text;
}

static const Bytes kSharedTail("\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40", 12);

Bytes titleAtom(const std::vector<Bytes> &entries, std::uint16_t count) {
    Bytes list;
    for (const Bytes &e : entries)
        list += e;
    const Bytes mtdt = be32(static_cast<std::uint32_t>(10 + list.size())) + "MTDT" + be16(count) + list;
    return atom("uuid", "USMT" + kSharedTail + mtdt);
}

Bytes pspTitleAtom(const Bytes &title16) {
    // The title is the third entry, and `title16` must already be UTF-16BE, with its terminator if
    // one is wanted.
    return titleAtom({mtdtEntry(11, Bytes("\x55\xC4", 2)), mtdtEntry(4, utf16be(u"Lavf")),
                      mtdtEntry(1, title16),
                      mtdtEntry(3, utf16be(std::u16string(u"2006/04/01 11:11:11") + u'\0'))});
}

Bytes profileRecord(const std::string &type, const Bytes &body) {
    return be32(static_cast<std::uint32_t>(8 + body.size())) + type + body;
}

Bytes vprfRecord(const std::string &code) {
    return profileRecord("VPRF", Bytes(8, '\0') + code + Bytes(24, '\x01'));
}

Bytes profileAtom(const std::vector<Bytes> &records, std::optional<std::uint32_t> count) {
    Bytes body;
    for (const Bytes &r : records)
        body += r;
    return atom("uuid", "PROF" + kSharedTail + be32(0) +
                            be32(count.value_or(static_cast<std::uint32_t>(records.size()))) + body);
}

Bytes pspFile(const Bytes &title, const Bytes &beforeMoov, const std::optional<Bytes> &profile) {
    // The explicit 20 keeps the zero bytes inside the literal.
    const Bytes ftyp = atom("ftyp", Bytes("MSNV\0\0\0\x01MSNVisomavc1", 20));
    const Bytes prof =
        profile.value_or(profileAtom({profileRecord("FPRF", Bytes(12, '\0')),
                                      profileRecord("APRF", Bytes(36, '\0')), vprfRecord("mp4v")}));
    const Bytes moov =
        atom("moov", atom("mvhd", Bytes(100, '\0')) + atom("trak", atom("tkhd", Bytes(84, '\0'))) + title);
    return ftyp + prof + atom("mdat", Bytes(64, '\x55')) + beforeMoov + moov;
}

} // namespace twtest
