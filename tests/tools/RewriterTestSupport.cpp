/*
 * Runs the atom rewriter in-process for tests and gives them material to check it against:
 * generated movies, packet hashes, format tags and atom listings. Calls to ffmpeg and ffprobe pass
 * through one shell helper, which collects standard output and can hand back the exit status.
 * Generated movies stay in the build tree and are reused by later runs, while atom listings work
 * on bytes already in memory. The probe methods at the end set the rewriter's inner state
 * directly, so that a test can drive a single phase.
 */
#include "RewriterTestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/OrlanLapperLog.h"
#include "tools/RADEVuzavur.h"

namespace fs = std::filesystem;

namespace rwtest {

ToolRun RunRewriter(const std::string &line) {
    auto sink = std::make_shared<OrlanLapper::StringLogSink>();
    // The sink is in place before the tool is constructed, so that messages from its constructor
    // can be collected as well.
    const OrlanLapper::TargetCWinGuard target(sink);
    CRADEVuzavur tool(line);
    ToolRun run;
    run.result = tool.DoRADEVuzavur();
    run.log = sink->Text();
    return run;
}

std::string RewriterLine(const std::string &toolFolder, const std::vector<std::string> &args) {
    // Arguments are wrapped but not escaped, so an argument must not itself contain a double
    // quote.
    std::string line = "\"" + toolFolder + "/cores/RADEVuzavur\"";
    for (const std::string &arg : args)
        line += " \"" + arg + "\"";
    return line;
}

// Standard error is not collected unless the command redirects it, as MovieFile does with 2>&1.
// Without a status pointer a failing command goes unnoticed and just yields whatever it printed.
std::string Capture(const std::string &command, int *status) {
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int raw = ::pclose(pipe);
    // pclose gives a wait status, not an exit code: a command ending with exit 3 is stored as 3,
    // one killed by a signal as -1.
    if (status)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

namespace {

// Single quotes keep the shell from expanding blanks or dollar signs; the path must not contain a
// single quote.
std::string quoted(const std::string &path) {
    return "'" + path + "'";
}

std::string movieCommand(Movie movie, const std::string &out) {
    // With -nostdin ffmpeg leaves the test's own input alone, and -v error limits its messages to
    // errors, which MovieFile puts in its exception.
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    const std::string av =
        "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=frequency=440:sample_rate=16000 "
        "-t 1 -c:v mpeg4 -b:v 128k -c:a aac -b:a 32k -ac 1 ";
    switch (movie) {
    case Movie::ThreeGpp:
        return ff + av + "-f 3gp " + quoted(out);
    case Movie::ThreeGpp2:
        return ff + av + "-f 3g2 " + quoted(out);
    case Movie::FastStart:
        return ff + av + "-movflags +faststart -f 3gp " + quoted(out);
    case Movie::Psp:
        return ff +
               "-f lavfi -i testsrc=size=320x240:rate=30000/1001 -f lavfi -i sine=sample_rate=24000 -t 1 "
               "-c:v mpeg4 -b:v 384k -c:a aac -b:a 64k -ac 2 -metadata creation_time=2008-12-24T21:46:40Z "
               "-f psp " +
               quoted(out);
    case Movie::Fragmented:
        // At 15 frames a second for 2 seconds there are 30 frames; -g 5 asks for a key frame at
        // least every 5, and each key frame opens a new fragment, so the file has several.
        return ff +
               "-f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine=sample_rate=44100 -t 2 -c:v mpeg4 "
               "-g 5 -c:a aac -movflags +frag_keyframe -f mp4 " +
               quoted(out);
    case Movie::VideoOnly:
        return ff + "-f lavfi -i testsrc=size=320x240:rate=15 -t 1 -c:v mpeg4 -f mp4 " + quoted(out);
    case Movie::AudioOnly:
        return ff + "-f lavfi -i sine=sample_rate=24000 -t 1 -c:a aac -f mp4 " + quoted(out);
    case Movie::Ismv:
        return ff + "-f lavfi -i testsrc=size=160x120:rate=15 -t 1 -c:v libx264 -f ismv " + quoted(out);
    }
    throw std::logic_error("unknown movie");
}

// The name is also the cache key in MovieFile, so each movie needs its own.
const char *movieName(Movie movie) {
    switch (movie) {
    case Movie::ThreeGpp:
        return "a.3gp";
    case Movie::ThreeGpp2:
        return "b.3g2";
    case Movie::FastStart:
        return "fs.3gp";
    case Movie::Psp:
        return "p.mp4";
    case Movie::Fragmented:
        return "f.mp4";
    case Movie::VideoOnly:
        return "v.mp4";
    case Movie::AudioOnly:
        return "au.mp4";
    case Movie::Ismv:
        return "i.ismv";
    }
    return "x";
}

} // namespace

std::string MovieFile(Movie movie) {
    const fs::path folder = fs::path(VIDMORI_BINARY_DIR) / "tests" / "tools" / "rewriter-movies";
    fs::create_directories(folder);
    const fs::path target = folder / movieName(movie);
    // A file already there is returned unchecked. After a change to a command in movieCommand, the
    // old file has to be deleted for the change to show.
    if (fs::exists(target))
        return target.string();
    // Made under a private name and renamed, as tests may run side by side.
    const fs::path partial = folder / (std::string(movieName(movie)) + "." + std::to_string(::getpid()) +
                                       ".part" + fs::path(movieName(movie)).extension().string());
    int status = 0;
    const std::string output = Capture(movieCommand(movie, partial.string()) + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not make " + target.string() + ": " + output);
    // Both names lie in one folder, so the rename is atomic: a file under the final name is
    // complete, and if two processes race, the later one replaces the earlier one's file.
    fs::rename(partial, target);
    return target.string();
}

std::string StreamHash(const std::string &path, bool ignoreEditList) {
    int status = 0;
    // The error text goes to a private temporary file, never beside the input: inputs may
    // be shared, read-only test data that other tests list.
    std::string errorTemplate = (fs::temp_directory_path() / "vm-hash-errors-XXXXXX").string();
    // mkstemp fills in the XXXXXX within the string itself and creates the file. Only the name is
    // needed, since the shell opens the file again for the redirect.
    const int fd = ::mkstemp(errorTemplate.data());
    if (fd < 0)
        return std::string();
    ::close(fd);
    const std::string errorFile = errorTemplate;
    const std::string hash =
        Capture("ffmpeg -nostdin -v error " + std::string(ignoreEditList ? "-ignore_editlist 1 " : "") +
                    "-i " + quoted(path) + " -map 0 -c copy -f streamhash - 2>" + quoted(errorFile),
                &status);
    const std::string errors = readFile(errorFile);
    std::remove(errorFile.c_str());
    // ffmpeg can exit with 0 and still report errors, so both the status and the error text
    // decide.
    return status == 0 && errors.empty() ? hash : std::string();
}

std::string ProbeTag(const std::string &path, const std::string &tag) {
    std::string value = Capture("ffprobe -v error -show_entries format_tags=" + tag +
                                " -of default=nw=1:nk=1 " + quoted(path) + " 2>/dev/null");
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

namespace {

bool isListed(const std::string &type) {
    for (const char *container :
         {"moov", "trak", "edts", "mdia", "minf", "dinf", "stbl", "mvex", "moof", "traf", "mfra", "udta"})
        if (type == container)
            return true;
    return false;
}

// Lists one level from start up to end, each container before its children, so entries come out in
// file order. Sizes include the header.
void listLevel(const std::string &bytes, std::uint64_t start, std::uint64_t end, const std::string &path,
               int depth, std::vector<AtomEntry> &atoms) {
    std::uint64_t pos = start;
    while (depth < 32 && end - pos >= 8 && pos < end) {
        std::uint64_t size = GetU32(bytes, pos);
        std::uint64_t header = 8;
        // A size of 1 means that the real size is in the 8 bytes after the type. With fewer than
        // 16 bytes left it stays 1 and fails the check below.
        if (size == 1 && end - pos >= 16) {
            size = GetU64(bytes, pos + 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 stretches the atom to the end of the enclosing level.
            size = end - pos;
        }
        // A bad size ends this level only; what was listed before stays. The check also keeps pos
        // from passing end and moves each round on by at least 8 bytes.
        if (size < header || size > end - pos)
            return;
        const std::string type = bytes.substr(pos + 4, 4);
        atoms.push_back({path + "/" + type, pos, size});
        if (isListed(type))
            listLevel(bytes, pos + header, pos + size, path + "/" + type, depth + 1, atoms);
        pos += size;
    }
}

} // namespace

std::vector<AtomEntry> ListAtoms(const std::string &bytes) {
    std::vector<AtomEntry> atoms;
    listLevel(bytes, 0, bytes.size(), "", 0, atoms);
    return atoms;
}

// Siblings share a path, so a movie with two tracks gives two entries for "/moov/trak", in file
// order.
std::vector<AtomEntry> Find(const std::vector<AtomEntry> &atoms, const std::string &path) {
    std::vector<AtomEntry> found;
    for (const AtomEntry &atom : atoms)
        if (atom.path == path)
            found.push_back(atom);
    return found;
}

std::string Tkhd(std::uint32_t id, std::uint32_t duration, std::uint16_t volume, std::uint16_t width,
                 std::uint16_t height) {
    // The payload comes to 84 bytes: 40 here, 36 for the matrix and 8 for the dimensions. With the
    // 8-byte header the atom has 92.
    std::string payload = U32(0) + U32(0) + U32(0) + U32(id) + U32(0) + U32(duration) + U64(0) + U16(0) +
                          U16(0) + U16(volume) + U16(0);
    // The unity matrix.
    payload += U32(0x00010000) + U32(0) + U32(0) + U32(0) + U32(0x00010000) + U32(0) + U32(0) + U32(0) +
               U32(0x40000000);
    // Width and height are 16.16 fixed point: 320 becomes 0x01400000.
    payload += U32(static_cast<std::uint32_t>(width) << 16) + U32(static_cast<std::uint32_t>(height) << 16);
    return Atom("tkhd", payload);
}

} // namespace rwtest

#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperBinary.h"

namespace rwtest {

// Sets the members directly, with no command line or profile being read.
void RewriterProbe::Prepare() {
    VideoTScale = 90000;
    vidw = 160;
    vidh = 120;
    vidr = 1.0;
    muxab1 = muxab2 = muxvb1 = muxvb2 = 1;
    audr = 16000;
    audch = 1;
    MVidmori::InitContainerAtoms();
}

void RewriterProbe::Scan(const std::string &path) {
    auto input = OrlanLapper::FileOpen(path, 0);
    if (!input)
        throw std::runtime_error("cannot open " + path);
    // The whole file is scanned from its start; the input is local, so it is open only during this
    // call.
    RADEVuzavur_ScanFile(*input, static_cast<std::int64_t>(input->Length()), Title, MVidmori::gYen);
}

} // namespace rwtest
