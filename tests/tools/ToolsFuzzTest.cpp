// Mutation test of the in-process container tools: movies made by ffmpeg and
// a few of the shared broken files get their atom sizes, entry counts, bytes
// and lengths damaged (deterministically), and every tool runs on each result
// in a child process with a time limit. No case may crash, hang (the alarm),
// trip the sanitizers (their exit status), change its input, or leave an
// output or a temporary file behind after a failure.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FfmpegRun.h"
#include "tests/support/TempFolder.h"
#include "tools/RADEVuzavur.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ZadaDevedez.h"

namespace {

namespace fs = std::filesystem;

// The fixed seed makes every run damage the movies in the same way, so a case number from a
// failure message can be found again. Another value gives a different set of cases.
constexpr unsigned kSeed = 20240611;
// With the four movies made here this gives 1400 cases, and up to 2800 when the four shared files
// are present too.
constexpr int kCasesPerSeed = 350;
// The limit covers all tools run on one case, not each tool by itself.
constexpr unsigned kSecondsPerCase = 20;
// Cases run by one child process (a fork under the sanitizers is slow).
constexpr std::size_t kCasesPerChild = 60;

// Exit statuses of a case's child process.
enum Verdict : int {
    // The verdicts below start at 10 to stay apart from the sanitizers' 1. They must not exceed
    // 255, because an exit status keeps only 8 bits.
    kFine = 0,
    // 1 is the sanitizers' exit status
    kInputChanged = 10,
    kOutputAfterFailure = 11,
    kNoOutputAfterSuccess = 12,
    kFileLeftBehind = 13,
    kUnexpectedResult = 14,
    kOutputSizeChanged = 15,
    kInPlaceFailureChangedFile = 16,
    // Set in runInChild when the body throws; the tool checks themselves do not return it.
    kEscapedException = 17,
};

// Takes a plain int, since the code may also be the sanitizers' 1 or the -1 that runInChild gives
// when it could not start or await a child.
const char *verdictText(int code) {
    switch (code) {
    case 1:
        return "sanitizer report (see the output above)";
    case kInputChanged:
        return "the input was changed";
    case kOutputAfterFailure:
        return "a failed run left an output file";
    case kNoOutputAfterSuccess:
        return "a successful run left no output";
    case kFileLeftBehind:
        return "a temporary file was left behind";
    case kUnexpectedResult:
        return "a result value the tool does not give";
    case kOutputSizeChanged:
        return "the patched copy differs in size";
    case kInPlaceFailureChangedFile:
        return "a failed in-place patch changed the file";
    case kEscapedException:
        return "an exception escaped the tool";
    default:
        return "unknown exit status";
    }
}

// ---------------------------------------------------------------- atoms of a seed

std::uint32_t readU32(const std::string &bytes, std::size_t at) {
    // Each byte goes through an unsigned type first: where char is signed, 0xff would otherwise
    // widen to 0xffffffff and spoil the upper bytes. The caller must make sure that four bytes are
    // there.
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

// Writes nothing where an earlier mutation cut the bytes short.
void writeU32(std::string &bytes, std::size_t at, std::uint32_t value) {
    // The order matters: with an offset past the end, the unsigned subtraction would wrap to a
    // huge number and let the write through.
    if (at > bytes.size() || bytes.size() - at < 4)
        return;
    // Highest byte first, with shifts of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// Size holds the 32-bit size field, so it is 1 for an atom with a 64-bit size.
struct SeedAtom {
    std::size_t Start = 0;
    std::uint32_t Size = 0;
    std::string Type;
};

// Where a mutation can do harm: every atom header the tools walk, every entry
// count of a table, and the bytes of every esds.
struct SeedMap {
    std::vector<SeedAtom> Atoms;
    std::vector<std::size_t> Counts; // offsets of 32-bit entry counts
    // Start and end offsets of each esds payload; the end is one past the last byte.
    std::vector<std::pair<std::size_t, std::size_t>> Descriptors;
    // Both stay 0 when there is no moov, and mutate then falls back to the whole file. With
    // several, the last one counts.
    std::size_t MovieStart = 0, MovieEnd = 0;
};

// Adds what it finds between two offsets to the map and calls itself for containers and sample
// entries. Offsets count from the start of the file at every depth, so mutate can use them
// directly.
void mapAtoms(const std::string &bytes, std::size_t from, std::size_t to, SeedMap &map) {
    static const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "edts",
                                                     "dinf", "mvex", "moof", "traf", "mfra", "udta"};
    // Payload offset of the entry count of tables (after version and flags).
    static const std::set<std::string> tables = {"stts", "stsc", "stco", "co64",
                                                 "stss", "elst", "ctts", "dref"};
    for (std::size_t pos = from; pos + 8 <= to;) {
        std::uint64_t size = readU32(bytes, pos);
        std::size_t header = 8;
        if (size == 1 && pos + 16 <= to) {
            size = (std::uint64_t{readU32(bytes, pos + 8)} << 32) | readU32(bytes, pos + 12);
            header = 16;
        }
        // A bad size ends this level but keeps what was found before. A size of 0 ends it as well,
        // being smaller than the header. This check also means that pos advances each round and
        // never passes to.
        if (size < header || size > to - pos)
            return;
        const std::string type = bytes.substr(pos + 4, 4);
        map.Atoms.push_back({pos, static_cast<std::uint32_t>(header == 16 ? 1 : size), type});
        if (type == "moov") {
            map.MovieStart = pos;
            map.MovieEnd = pos + size;
        }
        if (containers.count(type)) {
            mapAtoms(bytes, pos + header, pos + size, map);
        } else if (type == "stsd" && size >= 16) {
            // The count follows the 8-byte header and 4 bytes of version and flags; the first
            // sample entry starts right after it, at 16.
            map.Counts.push_back(pos + 12);
            // sample entries: mp4a children from 36, mp4v from 86
            for (std::size_t entry = pos + 16; entry + 8 <= pos + size;) {
                const std::uint32_t entrySize = readU32(bytes, entry);
                // An entry shorter than its own header must end the loop: with a size of 0 it
                // would stay on the same spot for good.
                if (entrySize < 8 || entry + entrySize > pos + size)
                    break;
                map.Atoms.push_back({entry, entrySize, bytes.substr(entry + 4, 4)});
                // Child atoms follow the fixed fields: 8 bytes of header and 78 of video fields
                // make 86, 8 and 28 of audio fields make 36.
                const std::size_t fixed = bytes.compare(entry + 4, 4, "mp4v") == 0 ? 86 : 36;
                if (entrySize > fixed)
                    mapAtoms(bytes, entry + fixed, entry + entrySize, map);
                entry += entrySize;
            }
        } else if (type == "esds") {
            map.Descriptors.emplace_back(pos + 8, pos + size);
        } else if ((tables.count(type) && size >= 16) || ((type == "stsz" || type == "stz2") && size >= 20)) {
            // In stsz and stz2 a 4-byte size field comes before the count, so it is at 16 instead
            // of 12.
            map.Counts.push_back(pos + (type == "stsz" || type == "stz2" ? 16 : 12));
        } else if ((type == "trun" || type == "tfra") && size >= 16) {
            // In trun the count comes straight after version and flags, at 12; in tfra the track
            // number and the length sizes come first, which puts it at 20.
            map.Counts.push_back(pos + (type == "trun" ? 12 : 20));
        }
        pos += size;
    }
}

// ---------------------------------------------------------------- mutations

std::string mutate(const std::string &seed, const SeedMap &map, std::mt19937 &random, std::string &what) {
    // Works on a copy, while offsets and old values keep referring to the seed. As an earlier step
    // may have shortened the copy, each write below checks its bounds.
    std::string bytes = seed;
    // Gives an index from 0 to n - 1. n must be at least 1, because for 0 the subtraction would
    // wrap. An additional draw anywhere shifts all later ones and so changes the cases that
    // follow.
    const auto pick = [&random](std::size_t n) {
        return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    // One to three steps, so that damage can also combine, such as a wrong size in a file that is
    // cut short.
    const int steps = 1 + static_cast<int>(pick(3));
    for (int step = 0; step < steps; ++step) {
        // Of the seven draws two go to atom sizes, while each other kind of damage gets one.
        switch (pick(7)) {
        case 0:
        case 1: { // an atom size
            const SeedAtom &a = map.Atoms[pick(map.Atoms.size())];
            // The values lie around limits: below and at the 8-byte header, just off the true
            // size, and on both sides of the signed 32-bit range. The random entry is drawn even
            // when another is picked, so each pass uses up the same draws here.
            const std::uint32_t sizes[] = {0,           1,
                                           2,           7,
                                           8,           9,
                                           a.Size - 1,  a.Size + 1,
                                           a.Size + 8,  a.Size * 2,
                                           0x7fffffffu, 0x80000000u,
                                           0xffffffffu, static_cast<std::uint32_t>(random())};
            const std::uint32_t size = sizes[pick(std::size(sizes))];
            writeU32(bytes, a.Start, size);
            // The note is added even when the write fell past a cut, so the description lists the
            // steps tried, not the bytes changed.
            what += " size(" + a.Type + "@" + std::to_string(a.Start) + ")=" + std::to_string(size);
            break;
        }
        case 2: { // an entry count
            if (map.Counts.empty())
                break;
            const std::size_t at = map.Counts[pick(map.Counts.size())];
            // Read from the seed, because in the damaged copy an earlier cut may have removed
            // these bytes.
            const std::uint32_t was = readU32(seed, at);
            // The large counts make a product of count and entry size overflow: 0x10000000 entries
            // of 16 bytes come to 2^32, which is 0 in 32 bits.
            const std::uint32_t counts[] = {
                0,           1,           was + 1,     was * 2,
                0x10000000u, 0x7fffffffu, 0xffffffffu, static_cast<std::uint32_t>(random())};
            const std::uint32_t count = counts[pick(std::size(counts))];
            writeU32(bytes, at, count);
            what += " count@" + std::to_string(at) + "=" + std::to_string(count);
            break;
        }
        case 3: { // truncation, mostly inside the movie record
            // With a moov present, three cuts in four fall inside it; the rest fall anywhere in
            // the copy.
            const std::size_t end = map.MovieEnd > map.MovieStart && pick(4) != 0
                                        ? map.MovieStart + pick(map.MovieEnd - map.MovieStart)
                                        : pick(bytes.size());
            // The offset may come from the seed's map and lie past the end of a copy already cut;
            // without the minimum, resize would lengthen it with zero bytes.
            bytes.resize(std::min(end, bytes.size()));
            what += " cut@" + std::to_string(end);
            break;
        }
        case 4: { // the descriptor lengths and tags
            if (map.Descriptors.empty())
                break;
            const auto [from, to] = map.Descriptors[pick(map.Descriptors.size())];
            const std::size_t at = from + pick(to - from);
            // Small values can turn one descriptor tag into another. Those with the top bit set,
            // 0x80 and 0xff, announce in a length field that a further length byte follows.
            const char values[] = {'\x00', '\x01', '\x03', '\x04', '\x05', '\x06', '\x7f', '\x80', '\xff'};
            if (at < bytes.size())
                bytes[at] = values[pick(std::size(values))];
            what += " esds@" + std::to_string(at);
            break;
        }
        case 5: { // a 64-bit size over a 32-bit header
            const SeedAtom &a = map.Atoms[pick(map.Atoms.size())];
            // With a size of 1 a reader takes the 8 bytes after the type as the size, so payload
            // bytes now serve as a 64-bit length.
            writeU32(bytes, a.Start, 1);
            what += " large(" + a.Type + "@" + std::to_string(a.Start) + ")";
            break;
        }
        default: { // a few random bytes of the movie record
            const std::size_t from = map.MovieEnd > map.MovieStart ? map.MovieStart : 0;
            const std::size_t span = (map.MovieEnd > map.MovieStart ? map.MovieEnd : bytes.size()) - from;
            // Changes one to eight bytes. The span comes from the seed, so a spot beyond an
            // earlier cut is skipped.
            for (std::size_t n = 1 + pick(8); n > 0; --n) {
                const std::size_t at = from + pick(span);
                if (at < bytes.size())
                    bytes[at] = static_cast<char>(random());
            }
            what += " bytes";
            break;
        }
        }
    }
    return bytes;
}

// ---------------------------------------------------------------- one case, in a child

std::set<std::string> entries(const std::string &folder) {
    // A set, so that the order in which the directory gives its names has no influence on the
    // comparison with the expected ones.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool sameFile(const std::string &path, const std::string &bytes) {
    return vmtest::readFile(path) == bytes;
}

// Runs every tool on dir/in.mp4, which holds bytes; returns a Verdict.
// A QuickTime tool line on in; its output must be there after a success and
// nowhere after a failure.
int runQuickTimeTool(const std::string &in, const std::string &bytes, const std::string &output,
                     const std::string &arguments, std::set<std::string> &expected) {
    // The paths go into the line without quotes and so must not contain blanks.
    tools::CVI3ZARUzirezu tool("/opt/Clipmori/cores/VI3ZARUzirezu " + in + " " + output + " " + arguments);
    const std::int32_t result = tool.DoVI3ZARUzirezu();
    if (!sameFile(in, bytes))
        return kInputChanged;
    // Success is 0, and a failure is a negative value other than -1 and -2, so -50 would count as
    // a failure. Those two and all positive values are treated as unexpected.
    if (result == 0) {
        if (!fs::exists(output))
            return kNoOutputAfterSuccess;
        // Registers the output, so that the folder check at the end of runToolsOn accepts it.
        expected.insert(fs::path(output).filename().string());
    } else if (result < 0 && result != -1 && result != -2) {
        if (fs::exists(output))
            return kOutputAfterFailure;
    } else {
        return kUnexpectedResult;
    }
    return kFine;
}

// Runs the tools one after another on the same input and returns the first verdict that is not
// kFine. The in-place patch has to come last, because it may change in.mp4, which the other steps
// compare with the original bytes.
int runToolsOn(const std::string &dir, const std::string &bytes, const std::string &profile, bool inPlace,
               bool flatten, const std::string &exportIni) {
    const std::string in = dir + "/in.mp4";
    const std::string patched = dir + "/patched.mp4";
    const std::string rewritten = dir + "/rewritten.mp4";
    // The names allowed in the folder at the end; each tool that succeeds adds its output.
    std::set<std::string> expected = {"in.mp4"};

    // The esds patcher, into a fresh copy.
    tools::CZadaDevedez patcher("/opt/Clipmori/cores/ZADADevedez " + in + " " + patched +
                                " -aab 96 -ab 128 -abs 6144 -aid 7 -asp 3 -vb 100");
    const std::int32_t patchResult = patcher.DoZadaDevedez();
    if (!sameFile(in, bytes))
        return kInputChanged;
    if (patchResult == 0) {
        if (!fs::exists(patched))
            return kNoOutputAfterSuccess;
        // The patcher is expected to overwrite values where they stand, so its copy must be as
        // long as the input.
        if (fs::file_size(patched) != bytes.size())
            return kOutputSizeChanged;
        expected.insert("patched.mp4");
    } else if (patchResult == 1) {
        if (fs::exists(patched))
            return kOutputAfterFailure;
    } else {
        return kUnexpectedResult;
    }

    // The atom rewriter.
    CRADEVuzavur rewriter("/opt/Clipmori/cores/RADEVuzavur " + in + " " + rewritten + " " + profile +
                          " Fuzz");
    const std::int32_t rewriteResult = rewriter.DoRADEVuzavur();
    if (!sameFile(in, bytes))
        return kInputChanged;
    // -2 counts here as a result with an output, like 0, while 1 and -1 must leave none.
    if (rewriteResult == 0 || rewriteResult == -2) {
        if (!fs::exists(rewritten))
            return kNoOutputAfterSuccess;
        expected.insert("rewritten.mp4");
    } else if (rewriteResult == 1 || rewriteResult == -1) {
        if (fs::exists(rewritten))
            return kOutputAfterFailure;
    } else {
        return kUnexpectedResult;
    }

    // The QuickTime tool: flattening for a tenth of the cases, an export now
    // and then (it decodes the whole movie).
    if (flatten)
        if (const int verdict = runQuickTimeTool(in, bytes, dir + "/flat.mp4", "-f", expected);
            verdict != kFine)
            return verdict;
    if (!exportIni.empty())
        if (const int verdict = runQuickTimeTool(in, bytes, dir + "/export.3gp", "-c " + exportIni, expected);
            verdict != kFine)
            return verdict;

    // The esds patcher in place.
    if (inPlace) {
        tools::CZadaDevedez inPlacePatcher("/opt/Clipmori/cores/ZADADevedez " + in + " -ab 128 -asp 511");
        const std::int32_t result = inPlacePatcher.DoZadaDevedez();
        if (result != 0 && result != 1)
            return kUnexpectedResult;
        // After a success the content may differ; after a failure it must match byte for byte. The
        // size has to stay the same in both cases.
        if (result == 1 && !sameFile(in, bytes))
            return kInPlaceFailureChangedFile;
        if (fs::file_size(in) != bytes.size())
            return kOutputSizeChanged;
    }

    // The sets must be equal, so this verdict also comes up when an output that was there earlier
    // has gone missing by now.
    return entries(dir) == expected ? kFine : kFileLeftBehind;
}

struct Outcome {
    bool exited = false;
    int code = 0;   // exit status when exited
    int signal = 0; // else the signal
};

// Runs the body in a forked copy of the process, so that a crash or an alarm ends only the child.
// Memory the body changes is lost with it, except for mappings shared between the two.
Outcome runInChild(const std::function<int()> &body) {
    // Output still in the buffers would be copied by the fork and could then be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child does not leave this block: _exit ends it without running the test's remaining
    // code, its destructors or any exit handlers in the copied process.
    if (pid == 0) {
        int code = 0;
        try {
            code = body();
        } catch (...) {
            code = kEscapedException;
        }
        ::_exit(code);
    }
    Outcome outcome;
    int status = 0;
    // If the fork or the wait fails, this is reported as an exit with -1, which verdictText calls
    // an unknown status.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        outcome.exited = true;
        outcome.code = -1;
        return outcome;
    }
    outcome.exited = WIFEXITED(status);
    // A child that ends with 13 gives exited and code 13; one killed by a signal gives code 0 and
    // the signal's number below.
    outcome.code = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

using vmtest::ffmpeg;

// ---------------------------------------------------------------- the test

TEST(ToolsFuzzTest, DamagedMoviesNeverCrashHangOrLoseFiles) {
    vmtest::TempFolder work;
    const std::string video = "-f lavfi -i testsrc=size=176x144:rate=15 ";
    const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=16000 ";
    const std::string mpeg4 = "-t 1 -c:v mpeg4 -c:a aac -ac 1 ";
    ASSERT_TRUE(ffmpeg(video + audio + mpeg4 + "-f 3gp " + (work / "a.3gp")));
    // The same packets as in a.3gp, only with moov moved to the front, so cuts and shifted sizes
    // meet the atoms in another order.
    ASSERT_TRUE(
        ffmpeg("-i " + (work / "a.3gp") + " -c copy -movflags +faststart -f 3gp " + (work / "fs.3gp")));
    ASSERT_TRUE(ffmpeg(video + audio + mpeg4 + "-g 5 -movflags +frag_keyframe -f mp4 " + (work / "f.mp4")));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=320x240:rate=30000/1001 " + audio + mpeg4 +
                       "-metadata creation_time=2008-12-24T21:46:40Z -f psp " + (work / "p.mp4")));
    std::vector<std::string> seeds = {work / "a.3gp", work / "fs.3gp", work / "f.mp4", work / "p.mp4"};
    // Taken before the shared files are added, because the count at the end of the test may rely
    // only on the movies made here.
    const std::size_t ownSeeds = seeds.size();
    const fs::path shared = fs::path(VIDMORI_SHARED_TESTDATA) / "mp4";
    for (const char *name :
         {"taglib/nonprintable-atom-type.m4a", "mutagen/64bit.mp4", "taglib/zero-length-mdat.m4a",
          "mp4parse/bbb_sunflower_QCIF_30fps_mp4v_noaudio_1f.mp4"})
        if (fs::exists(shared / name))
            seeds.push_back((shared / name).string());

    // Three rewrite profiles: a plain copy, most of the rewriter's work at once,
    // and the header patches.
    const std::string profiles[] = {work / "copy.ini", work / "all.ini", work / "patch.ini"};
    vmtest::writeFile(profiles[0], "[Config]\r\n");
    vmtest::writeFile(profiles[1],
                      "[Config]\r\nBuild_mfra=1\r\nBuild_edts=True\r\nBuild_iTunes=True\r\nMQV=2\r\n"
                      "iMotion=True\r\n[DeleteAtom]\r\nItem0=free\r\n[InsertAtom]\r\n"
                      "Item0=/moov/free%00%00%00%00\r\nItem1=\\moov\\trak\\skip<%TIMESTAMP%>\r\n");
    // Export settings without any of the exporter's atoms: its defaults.
    const std::string exportIni = work / "export.ini";
    vmtest::writeFile(exportIni, "[0]\r\nchilds=0\r\n");
    vmtest::writeFile(profiles[2],
                      "[Config]\r\nMQV=1\r\nA5504T=True\r\nForceWidth=320\r\nForceHeight=240\r\n");

    // All cases are made up front (deterministically); children run them in
    // batches, each case under its own alarm, and report through shared
    // memory which case they were on when they stopped.
    struct FuzzCase {
        // Bytes holds the complete damaged movie and What the list of steps that made it, for the
        // failure message.
        std::string Seed, What, Bytes, Profile;
        bool InPlace = false;
        bool Flatten = false;
        bool Export = false;
    };
    std::vector<FuzzCase> cases;
    // One generator serves all seeds in turn, so a file added at the end of the list leaves the
    // earlier cases as they were.
    std::mt19937 random(kSeed);
    for (const std::string &seedPath : seeds) {
        const std::string seed = vmtest::readFile(seedPath);
        SeedMap map;
        mapAtoms(seed, 0, seed.size(), map);
        // mutate picks from this list and needs at least one atom in it.
        ASSERT_FALSE(map.Atoms.empty()) << seedPath;
        for (int n = 0; n < kCasesPerSeed; ++n) {
            FuzzCase c;
            c.Seed = seedPath;
            c.Bytes = mutate(seed, map, random, c.What);
            // The profile changes with each case and the in-place patch comes with every fourth;
            // as 3 and 4 share no factor, each profile meets it within 12 cases. Flattening takes
            // 35 of the 350 cases, the export two: 2 and 177.
            c.Profile = profiles[static_cast<std::size_t>(n) % std::size(profiles)];
            c.InPlace = n % 4 == 0;
            c.Flatten = n % 10 == 1;
            c.Export = n % 175 == 2;
            cases.push_back(std::move(c));
        }
    }

    // After a fork, ordinary memory is a private copy, and a crashed child cannot report anything.
    // In this shared mapping the parent still finds the number of the last case begun.
    auto *current = static_cast<std::size_t *>(
        ::mmap(nullptr, sizeof(std::size_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(current, MAP_FAILED);
    const std::string dir = work / "case";
    const fs::path failures = fs::path(VIDMORI_BINARY_DIR) / "fuzz-failures";
    // A clean batch moves on by up to 60 cases. If case 17 of the first batch fails, the next
    // child starts at 18 and runs up to 77.
    for (std::size_t next = 0; next < cases.size();) {
        const std::size_t end = std::min(next + kCasesPerChild, cases.size());
        *current = next;
        const Outcome outcome = runInChild([&] {
            for (std::size_t i = next; i < end; ++i) {
                *current = i;
                const FuzzCase &c = cases[i];
                // Clears what the case before left in the folder, including the remains of a child
                // that was killed midway.
                fs::remove_all(dir);
                fs::create_directory(dir);
                vmtest::writeFile(dir + "/in.mp4", c.Bytes);
                ::alarm(kSecondsPerCase);
                // Setting the alarm replaces the one from the case before, so each case gets the
                // full time. When it goes off it kills the child, which the parent recognises by
                // SIGALRM.
                const int verdict = runToolsOn(dir, c.Bytes, c.Profile, c.InPlace, c.Flatten,
                                               c.Export ? exportIni : std::string());
                // The first bad verdict ends the batch and becomes the child's exit status; the
                // parent starts a new child for the rest.
                if (verdict != kFine)
                    return verdict;
            }
            return static_cast<int>(kFine);
        });
        if (outcome.exited && outcome.code == kFine) {
            next = end;
            continue;
        }
        const std::size_t failed = *current;
        const FuzzCase &c = cases[failed];
        // Keep the case for a rerun under a debugger.
        fs::create_directories(failures);
        // The number is the position in the list of cases, so a later run that fails on the same
        // case overwrites this file.
        const fs::path kept = failures / ("case-" + std::to_string(failed) + ".mp4");
        vmtest::writeFile(kept.string(), c.Bytes);
        // Records the failure without ending the test, so the remaining cases still run.
        ADD_FAILURE() << "case " << failed << " from " << c.Seed << " (" << c.What << "), profile "
                      << c.Profile << ": "
                      << (outcome.exited              ? verdictText(outcome.code)
                          : outcome.signal == SIGALRM ? "hang (no end within the time limit)"
                                                      : "crash, signal " + std::to_string(outcome.signal))
                      << "; input kept as " << kept.string();
        // Skips only the failed case. The loop moves forward even if every case fails.
        next = failed + 1;
    }
    ::munmap(current, sizeof(std::size_t));
    // The movies made here always take part; the shared ones where they are.
    EXPECT_GE(cases.size(), ownSeeds * kCasesPerSeed + (fs::exists(shared) ? 2 * kCasesPerSeed : 0));
}

} // namespace
