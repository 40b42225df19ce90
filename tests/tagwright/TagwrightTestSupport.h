#pragma once
// Helpers for the title tool's tests: running programs as child processes, temporary
// folders, files as byte strings, and builders for small MP4 atom layouts.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Mp4Bytes.h"
#include "tests/support/TempFolder.h"

namespace twtest {

using Bytes = vmtest::Bytes;

struct RunResult {
    int status = -1; // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (argv[0] is `program`), without a shell. With
// `fileSizeLimit` the child runs under that RLIMIT_FSIZE with SIGXFSZ ignored, so a
// write past it fails with EFBIG. A child that outlives a generous guard is killed and
// reported with status -1, so a hang fails the test instead of stalling the run.
RunResult run(const std::string &program, const std::vector<std::string> &args,
              std::optional<std::uint64_t> fileSizeLimit = std::nullopt);

// The built tool in the application folder.
std::string toolPath();
RunResult runTool(const std::vector<std::string> &args,
                  std::optional<std::uint64_t> fileSizeLimit = std::nullopt);

bool haveProgram(const std::string &name);

using vmtest::readFile;
using vmtest::TempFolder;
using vmtest::writeFile;

// Big-endian fields and atoms.
using vmtest::atom;
using vmtest::atom64;
using vmtest::be16;
using vmtest::be32;
using vmtest::be64;
Bytes utf16be(const std::u16string &text); // no terminator added

// One MTDT entry: 16-bit length, 32-bit type, language/encoding bytes, text.
Bytes mtdtEntry(std::uint32_t type, const Bytes &text);
// A PSP title atom around `entries` (already encoded), with `count` as the entry count.
Bytes titleAtom(const std::vector<Bytes> &entries, std::uint16_t count = 4);
// The four entries the PSP muxer writes, the title entry holding `title16`.
Bytes pspTitleAtom(const Bytes &title16);
// A profile atom with the given records (each a whole record with its header).
Bytes profileAtom(const std::vector<Bytes> &records, std::optional<std::uint32_t> count = std::nullopt);
Bytes profileRecord(const std::string &type, const Bytes &body);
Bytes vprfRecord(const std::string &code);

// A small PSP-like file: ftyp, the profile atom (`profile` replaces the usual one with
// VPRF code "mp4v"), mdat, `beforeMoov`, and moov ending with `title`.
Bytes pspFile(const Bytes &title, const Bytes &beforeMoov = {},
              const std::optional<Bytes> &profile = std::nullopt);

} // namespace twtest
