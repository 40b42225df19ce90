// The esds patcher on media made by the system's ffmpeg, on their short-form
// rewrites and on small hand-built atom trees.
#include "tests/support/SharedTestData.h"
#include "tools/ZadaDevedez.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OrlanLapperLog.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/Mp4Bytes.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Log lines of the tool, compared byte for byte. In order they say that no change was made to the
// esds, the input was not found, the input did not exist, the input could not be opened, the input
// was not a movie, and there was an output file error.
const char *const kNothingChanged = "esdsの変更は行われませんでした...";
const char *const kInputNotFound = "入力ファイルが見つかりませんでした...";
const char *const kInputMissing = "入力ファイルが存在しませんでした...";
const char *const kInputUnreadable = "入力ファイルを開けませんでした...";
const char *const kInputNotMovie = "入力ファイルはムービーではありませんでした...";
const char *const kOutputError = "出力ファイルエラーです...";

// ---------------------------------------------------------------- running

struct PatcherRun {
    // A value that no test expects, so a result that was never set cannot pass for success (0) or
    // failure (1).
    std::int32_t result = -99;
    std::string log;
    // The newline ties the match to the end of a log line; text in front of it on the same line is
    // accepted.
    bool Logged(const std::string &line) const { return log.find(line + "\n") != std::string::npos; }
};

PatcherRun runPatcher(const std::string &args) {
    // The tool runs inside the test process. The guard lives until the function returns, so the
    // sink receives what is logged by the constructor as well as by DoZadaDevedez.
    auto sink = std::make_shared<OrlanLapper::StringLogSink>();
    const OrlanLapper::TargetCWinGuard target(sink);
    // The tool gets one command line string: a program path, a blank and the arguments, joined
    // without quoting.
    tools::CZadaDevedez tool("/opt/Clipmori/cores/ZADADevedez" + (args.empty() ? std::string() : " " + args));
    PatcherRun run;
    run.result = tool.DoZadaDevedez();
    run.log = sink->Text();
    return run;
}

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// and a failed popen gives an empty string.
std::string capture(const std::string &command) {
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

// The hash of every packet of every stream; empty when ffmpeg reads none.
std::string streamHash(const std::string &path) {
    // The packets are copied and not decoded, so the hash covers the stored samples themselves.
    // -map 0 takes in every stream, where ffmpeg would otherwise choose one of each kind.
    return capture("ffmpeg -nostdin -v quiet -i '" + path +
                   "' -map 0 -c copy -f streamhash - 2>/dev/null | grep SHA256=");
}

std::string probeStreams(const std::string &path) {
    // Error output is merged into the text, so a file that makes ffprobe complain no longer
    // compares equal to one that does not.
    return capture(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,width,height,nb_frames "
        "-of csv=p=0 '" +
        path + "' 2>&1");
}

using vmtest::ffmpeg;

// ---------------------------------------------------------------- bytes

using vmtest::atom;
using vmtest::be;
using vmtest::readBe;

// A descriptor with its length in width bytes (the expandable form when > 1).
std::string descriptor(int tag, const std::string &payload, int width) {
    std::string bytes(1, static_cast<char>(tag));
    // Seven bits go into each byte, highest group first, and the top bit is set on all but the
    // last. A payload of 300 bytes at width 2 gives 82 2C, and 25 bytes at width 4 give 80 80 80
    // 19. Width 1 holds at most 127.
    for (int group = width - 1; group >= 0; --group) {
        const auto bits = static_cast<char>((payload.size() >> (7 * group)) & 0x7f);
        bytes += static_cast<char>(group > 0 ? (bits | 0x80) : bits);
    }
    return bytes + payload;
}

// The fields of every esds atom of a file, read independently of the tool:
// scans for the type and decodes both length forms.
struct EsdsSeen {
    // Offset of the size field, four bytes before the "esds" type. Size counts the whole atom with
    // its 8 header bytes, so the body runs from Atom + 8 to Atom + Size.
    std::size_t Atom = 0;
    std::size_t Size = 0;
    std::uint32_t Version = 0, ESID = 0, Priority = 0, ObjectType = 0, StreamType = 0;
    std::uint32_t Buffer = 0, MaxBitRate = 0, AvgBitRate = 0;
};

std::vector<EsdsSeen> readEsds(const std::string &file) {
    std::vector<EsdsSeen> seen;
    // The search starts at 4 because the size field has to fit in front of the type. Results come
    // in file order, which the tests rely on when they index them.
    for (std::size_t at = file.find("esds", 4); at != std::string::npos; at = file.find("esds", at + 1)) {
        EsdsSeen e;
        e.Atom = at - 4;
        e.Size = readBe(file, e.Atom, 4);
        // Skips places where the four letters turn up by chance. With one-byte lengths the reads
        // below need 32 bytes, which the bound of 36 covers.
        if (e.Size < 36 || e.Atom + e.Size > file.size())
            continue;
        std::size_t p = e.Atom + 8;
        // Steps over a length of any width: bytes with the top bit set are followed by another
        // one. The value itself is not needed.
        const auto length = [&] {
            while (static_cast<std::uint8_t>(file[p++]) & 0x80) {
            }
        };
        e.Version = static_cast<std::uint32_t>(readBe(file, p, 4));
        p += 4;
        if (file[p++] != 3)
            continue;
        length();
        e.ESID = static_cast<std::uint32_t>(readBe(file, p, 2));
        e.Priority = static_cast<std::uint8_t>(file[p + 2]);
        p += 3;
        if (file[p++] != 4)
            continue;
        length();
        // From here the decoder config has 13 fixed bytes: object type, stream type, a 3-byte
        // buffer size, then the maximum and the average bit rate of 4 bytes each.
        e.ObjectType = static_cast<std::uint8_t>(file[p]);
        e.StreamType = static_cast<std::uint8_t>(file[p + 1]);
        e.Buffer = static_cast<std::uint32_t>(readBe(file, p + 2, 3));
        e.MaxBitRate = static_cast<std::uint32_t>(readBe(file, p + 5, 4));
        e.AvgBitRate = static_cast<std::uint32_t>(readBe(file, p + 9, 4));
        seen.push_back(e);
    }
    return seen;
}

// 0x40 is the object type of MPEG-4 audio. The last match wins because the tool patches the last
// audio track it walks. The result is empty when there is none.
std::optional<EsdsSeen> lastAudio(const std::vector<EsdsSeen> &all) {
    std::optional<EsdsSeen> audio;
    for (const EsdsSeen &e : all)
        if (e.ObjectType == 0x40)
            audio = e;
    return audio;
}

// Offsets at which two files of equal length differ.
std::vector<std::size_t> differences(const std::string &a, const std::string &b) {
    std::vector<std::size_t> at;
    // Only the common length is compared, so callers check the sizes separately.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

// ---------------------------------------------------------------- short form

// Rewrites every esds of an ffmpeg file into one-byte descriptor lengths and
// fixes the sizes of the atoms around it. The movie record must come after the
// media data, so that no chunk offset moves.
std::string shortenDescriptors(const std::string &body) {
    // body: version/flags, then one ES_Descriptor.
    std::size_t p = 4;
    // A std::function, because the lambda has to call itself by name.
    std::function<std::string(int)> parse = [&](int expectTag) -> std::string {
        const int tag = static_cast<std::uint8_t>(body[p++]);
        EXPECT_EQ(tag, expectTag);
        std::size_t length = 0;
        std::uint8_t byte;
        do {
            byte = static_cast<std::uint8_t>(body[p++]);
            length = (length << 7) | (byte & 0x7f);
        } while (byte & 0x80);
        // `end` comes from the stored length, for example 80 80 80 22 gives 34. Moving there after
        // the payload skips whatever the branches below did not copy.
        const std::size_t end = p + length;
        std::string payload;
        // Tag 3 holds 3 fixed bytes and then tags 4 and 6; tag 4 holds 13 fixed bytes and then tag
        // 5. This takes for granted that no optional fields follow the 3 bytes. Every other tag is
        // copied as a leaf.
        if (tag == 3) {
            payload = body.substr(p, 3);
            p += 3;
            payload += parse(4);
            payload += parse(6);
        } else if (tag == 4) {
            payload = body.substr(p, 13);
            p += 13;
            payload += parse(5);
        } else {
            payload = body.substr(p, length);
        }
        p = end;
        // The new length is taken from the payload that has already been shortened, so the outer
        // descriptors shrink with the inner ones. Each payload must stay below 128 bytes.
        return descriptor(tag, payload, 1);
    };
    return body.substr(0, 4) + parse(3);
}

std::string shortenAtoms(const std::string &bytes, std::size_t from, std::size_t to) {
    std::string out;
    // Walks the sibling atoms between `from` and `to`. Sizes must be plain 32-bit ones: a size of
    // 0 would never move `pos` on, and the 64-bit form is not read.
    for (std::size_t pos = from; pos + 8 <= to;) {
        const std::size_t size = readBe(bytes, pos, 4);
        const std::string type = bytes.substr(pos + 4, 4);
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            // atom() writes a new size around the rewritten children, so corrections spread
            // outwards as the recursion returns.
            out += atom(type, shortenAtoms(bytes, pos + 8, pos + size));
        } else if (type == "stsd") {
            // The 8 bytes of version, flags and entry count come before the first sample entry,
            // which therefore starts at pos + 16.
            std::string payload = bytes.substr(pos + 8, 8);
            std::size_t entry = pos + 16;
            while (entry < pos + size) {
                const std::size_t entrySize = readBe(bytes, entry, 4);
                const std::string format = bytes.substr(entry + 4, 4);
                // Child atoms of a sample entry follow its fixed fields: 28 bytes for mp4a and 78
                // for mp4v. For another format everything counts as fixed, so the nested walk gets
                // an empty range and the entry is copied whole.
                const std::size_t fixed = format == "mp4a" ? 28 : format == "mp4v" ? 78 : entrySize - 8;
                payload += atom(format, bytes.substr(entry + 8, fixed) +
                                            shortenAtoms(bytes, entry + 8 + fixed, entry + entrySize));
                entry += entrySize;
            }
            out += atom(type, payload);
        } else if (type == "esds") {
            out += atom(type, shortenDescriptors(bytes.substr(pos + 8, size - 8)));
        } else {
            out += bytes.substr(pos, size);
        }
        pos += size;
    }
    return out;
}

// ---------------------------------------------------------------- hand-built movies

struct EsdsSpec {
    // The defaults make a valid 39-byte audio esds that the tool patches. A case changes just the
    // fields it is about.
    std::array<int, 4> Widths = {1, 1, 1, 1}; // lengths of tags 3, 4, 5, 6
    int ESTag = 3;
    int ObjectType = 0x40;
    std::string DecoderInfo = std::string("\x12\x10", 2);
    std::string SLConfig = std::string("\x02", 1);
    std::string Raw;          // a length form the builder cannot write: used as is after the version word
    std::size_t CutBytes = 0; // bytes cut from the end of the atom
    std::string Padding;      // bytes after the last descriptor, inside the atom
};

std::string esdsAtom(const EsdsSpec &spec) {
    std::string body = be(0, 4);
    // Raw takes the place of all descriptors, but Padding and CutBytes still apply to it.
    if (!spec.Raw.empty()) {
        body += spec.Raw;
    } else {
        // The bit rates are 64000, so a patch to 96000 shows. The buffer size 0x1800 is 6144.
        const std::string config = std::string(1, static_cast<char>(spec.ObjectType)) + "\x15" +
                                   be(0x1800, 3) + be(64000, 4) + be(64000, 4) +
                                   descriptor(5, spec.DecoderInfo, spec.Widths[2]);
        body += descriptor(spec.ESTag,
                           be(1, 2) + std::string(1, '\0') + descriptor(4, config, spec.Widths[1]) +
                               descriptor(6, spec.SLConfig, spec.Widths[3]),
                           spec.Widths[0]);
    }
    body += spec.Padding;
    // The atom size is computed after the cut and fits the bytes present, while tag 3 still
    // promises its full length: with one byte cut it claims 25 where 24 are left.
    return atom("esds", body.substr(0, body.size() - spec.CutBytes));
}

// An audio sample entry of version 0 (the esds follows the 28 fixed bytes) or 1
// (16 more bytes before it).
std::string soundEntry(const std::string &child, int version = 0, int entrySizeDelta = 0) {
    // 6 + 2 + 2 + 6 + 2 + 2 + 4 + 4 = 28 fixed bytes. The sample rate is a 16.16 fixed-point
    // number, hence the shift.
    std::string fixed = std::string(6, '\0') + be(1, 2) + be(static_cast<std::uint64_t>(version), 2) +
                        std::string(6, '\0') + be(2, 2) + be(16, 2) + be(0, 4) + be(44100u << 16, 4);
    if (version == 1)
        fixed += std::string(16, '\0');
    std::string entry = atom("mp4a", fixed + child);
    // Falsifies the size field alone and leaves the bytes as they are. With -1 the esds inside
    // ends one byte after its sample entry.
    const std::size_t size = entry.size() + static_cast<std::size_t>(entrySizeDelta);
    return be(size, 4) + entry.substr(4);
}

std::string track(const std::string &handler, const std::string &entry, bool upper = false) {
    // With `upper` the track's own atom types and the handler are upper-cased, but not the sample
    // entry, which comes in ready-made.
    const auto t = [upper](std::string type) {
        if (upper)
            for (char &c : type)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return type;
    };
    std::string handlerName = handler;
    if (upper)
        handlerName = t(handler);
    const std::string hdlr =
        atom(t("hdlr"), be(0, 4) + be(0, 4) + handlerName + std::string(12, '\0') + "\0");
    const std::string stsd = atom(t("stsd"), be(0, 4) + be(1, 4) + entry);
    // Just the atoms that lead to the esds, with the handler type beside them. There are no sample
    // tables, so these movies are for the tool and not for ffmpeg.
    return atom(t("trak"), atom(t("mdia"), hdlr + atom(t("minf"), atom(t("stbl"), stsd))));
}

const std::string kFtyp = atom("ftyp", std::string("isom") + be(0x200, 4) + "isommp41");

std::string movie(const std::string &tracks) {
    return kFtyp + atom("moov", tracks) + atom("mdat", "data");
}

std::string audioMovie(const EsdsSpec &spec) {
    return movie(track("soun", soundEntry(esdsAtom(spec))));
}

// ---------------------------------------------------------------- fixtures

class EsdsPatcherTest : public testing::Test {
protected:
    // Encoding is slow, so the media are made once for the whole suite and only read afterwards;
    // tests that patch a file in place work on copyOf(). The && chain stops at the first ffmpeg
    // failure and leaves `made` false.
    static void SetUpTestSuite() {
        media = std::make_unique<vmtest::TempFolder>();
        const std::string video = "-f lavfi -i testsrc=size=176x144:rate=15 ";
        const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=16000 ";
        made = ffmpeg(video + audio + "-t 1 -c:v mpeg4 -b:v 128k -c:a aac -b:a 32k -ac 1 -f 3gp " +
                      (*media / "a.3gp")) &&
               ffmpeg(video + audio + "-t 1 -c:v mpeg4 -c:a aac -ac 1 -f 3g2 " + (*media / "b.3g2")) &&
               ffmpeg(video + audio + "-t 1 -c:v mpeg4 -c:a aac -f mp4 " + (*media / "c.mp4")) &&
               ffmpeg(video + "-t 1 -c:v mpeg4 -f mp4 " + (*media / "v.mp4")) &&
               ffmpeg(video + audio +
                      "-f lavfi -i sine=frequency=880:sample_rate=16000 -map 0 -map 1 -map 2 -t 1 "
                      "-c:v mpeg4 -c:a aac -b:a:0 32k -b:a:1 48k -f mp4 " +
                      (*media / "two.mp4"));
        if (made) {
            const std::string a = vmtest::readFile(*media / "a.3gp");
            // shortenAtoms needs the media data in front of the movie record, so the order is
            // checked before the short fixture is built.
            ASSERT_LT(a.find("mdat"), a.find("moov"));
            vmtest::writeFile(*media / "short.3gp", shortenAtoms(a, 0, a.size()));
        }
    }
    // Released here and not when static objects are destroyed at the end of the process.
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to open
        // media that were never made.
        if (!made)
            FAIL() << "ffmpeg could not make the test media (scripts/setup-deps installs it)";
    }

    // A fresh copy of a fixture in this test's folder.
    std::string copyOf(const std::string &name) {
        // An earlier copy is overwritten, so a test can call this again to get the unpatched bytes
        // back.
        const std::string path = work / name;
        fs::copy_file(*media / name, path, fs::copy_options::overwrite_existing);
        return path;
    }

    static inline std::unique_ptr<vmtest::TempFolder> media;
    static inline bool made = false;
    // googletest builds a new fixture object for each test, so every test starts with its own
    // folder.
    vmtest::TempFolder work;
};

// ---------------------------------------------------------------- tests

TEST_F(EsdsPatcherTest, ShortFormFixtureKeepsEveryMediaSample) {
    const std::string a = vmtest::readFile(*media / "a.3gp");
    const std::string s = vmtest::readFile(*media / "short.3gp");
    ASSERT_EQ(a.size(), s.size() + 24); // two esds, four lengths of three bytes less each
    EXPECT_EQ(streamHash(*media / "a.3gp"), streamHash(*media / "short.3gp"));
    ASSERT_EQ(readEsds(s).size(), 2u);
    // Index 1 is the audio descriptor, since ffmpeg wrote the video track first.
    EXPECT_EQ(readEsds(s)[1].AvgBitRate, readEsds(a)[1].AvgBitRate);
}

struct OptionCase {
    const char *options;
    // The keys must be the names passed to `expect` in the test below; a key spelled otherwise
    // would never be looked up.
    std::map<std::string, std::uint32_t> changed; // fields of the audio descriptor that change
    bool readBack = false;                        // ffmpeg reads the same samples and streams from the output
};

TEST_F(EsdsPatcherTest, OptionsRewriteOnlyTheirFieldsInEveryLengthForm) {
    // Bit rates are given in thousands and cut to whole numbers first, so 96.9 becomes 96000 and
    // not 96900. Values wrap to the width of their field: 65537 becomes 1 in 16 bits, 511 becomes
    // 0xff in 8 bits, and -1 becomes -1000, which is 0xfffffc18 in 32 bits. Options apply from
    // left to right, so a later -ab overrides -aab, and a later -aab overrides only the average.
    const std::vector<OptionCase> cases = {
        {"-aab 96", {{"avg", 96000}}, true},
        {"-ab 128", {{"max", 128000}, {"avg", 128000}}},
        {"-amb 200", {{"max", 200000}}},
        {"-abs 6144", {{"buffer", 6144}}, true},
        {"-aid 65537", {{"id", 1}}, true},
        {"-asp 511", {{"priority", 0xff}}},
        {"-aef 22", {{"streamType", 22}}},
        {"-avf 16777217", {{"version", 0x01000001}}},
        {"-AAB 96", {{"avg", 96000}}},
        {"-aab 96 -ab 128", {{"max", 128000}, {"avg", 128000}}},
        {"-ab 128 -aab 96", {{"max", 128000}, {"avg", 96000}}},
        {"-aab 96.9", {{"avg", 96000}}},
        {"-aab x", {{"avg", 0}}},
        {"-aab -1", {{"avg", 0xfffffc18}}},
        {"-aab 4294967", {{"avg", 4294967000u}}},
        {"-aXX 5", {}}, // the body is written back as it was
        {"-a 5", {}},
    };
    // The first two carry the descriptor lengths as ffmpeg writes them, the third the one-byte
    // form.
    for (const char *fixture : {"c.mp4", "b.3g2", "short.3gp"}) {
        const std::string in = *media / fixture;
        const std::string input = vmtest::readFile(in);
        const std::optional<EsdsSeen> before = lastAudio(readEsds(input));
        ASSERT_TRUE(before) << fixture;
        const std::string hash = streamHash(in);
        const std::string probe = probeStreams(in);
        for (const OptionCase &c : cases) {
            SCOPED_TRACE(std::string(fixture) + " " + c.options);
            const std::string out = work / "out.mp4";
            const PatcherRun run = runPatcher(in + " " + out + " " + c.options);
            ASSERT_EQ(run.result, 0) << run.log;
            // This holds for an unknown option such as -aXX too: writing the same body back counts
            // as a change to the tool.
            EXPECT_FALSE(run.Logged(kNothingChanged));
            const std::string output = vmtest::readFile(out);
            // Must come before the byte comparison, which looks only at the common length.
            ASSERT_EQ(output.size(), input.size());
            const std::vector<EsdsSeen> seen = readEsds(output);
            const std::optional<EsdsSeen> after = lastAudio(seen);
            ASSERT_TRUE(after);
            const auto expect = [&](const char *field, std::uint32_t was, std::uint32_t now) {
                // A field that the case does not list has to keep its input value, so each option
                // is also checked for side effects.
                const auto it = c.changed.find(field);
                EXPECT_EQ(now, it == c.changed.end() ? was : it->second) << field;
            };
            expect("avg", before->AvgBitRate, after->AvgBitRate);
            expect("max", before->MaxBitRate, after->MaxBitRate);
            expect("buffer", before->Buffer, after->Buffer);
            expect("id", before->ESID, after->ESID);
            expect("priority", before->Priority, after->Priority);
            expect("streamType", before->StreamType, after->StreamType);
            expect("version", before->Version, after->Version);
            // Nothing outside the audio descriptor's body moves; the video one stays.
            for (const std::size_t at : differences(input, output)) {
                // The 8 header bytes of the atom are outside the allowed range, so its size and
                // type must not change either.
                EXPECT_GE(at, before->Atom + 8);
                EXPECT_LT(at, before->Atom + before->Size);
            }
            EXPECT_EQ(readEsds(input).front().AvgBitRate, seen.front().AvgBitRate);
            if (c.readBack) {
                EXPECT_EQ(streamHash(out), hash);
                EXPECT_EQ(probeStreams(out), probe);
            }
        }
        // The runs all wrote to a separate output, so the input must still have its first bytes
        // after the whole list of options.
        EXPECT_EQ(vmtest::readFile(in), input) << "the input was changed";
    }
}

TEST_F(EsdsPatcherTest, NamedFieldsGoToTheDocumentedBytes) {
    const std::string in = copyOf("c.mp4");
    const std::string input = vmtest::readFile(in);
    const EsdsSeen audio = *lastAudio(readEsds(input));
    ASSERT_EQ(runPatcher(in + " -aab 96 -abs 6144").result, 0);
    const std::string output = vmtest::readFile(in);
    // ffmpeg's four-byte lengths: the decoder config starts 17 bytes into the body.
    const std::size_t config = audio.Atom + 8 + 4 + 5 + 3 + 5;
    // 6144 is 0x001800, in the three bytes at offset 2 of the decoder config. 96000 is 0x00017700,
    // in the four bytes at offset 9.
    EXPECT_EQ(output.substr(config + 2, 3), std::string("\x00\x18\x00", 3));
    EXPECT_EQ(output.substr(config + 9, 4), std::string("\x00\x01\x77\x00", 4));
}

TEST_F(EsdsPatcherTest, OnlyTheLastAudioTrackWalkedIsPatched) {
    const std::string in = copyOf("two.mp4");
    const std::vector<EsdsSeen> before = readEsds(vmtest::readFile(in));
    // One video and two audio descriptors, in that order, so index 2 is the last audio track.
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(runPatcher(in + " -aab 96").result, 0);
    const std::vector<EsdsSeen> after = readEsds(vmtest::readFile(in));
    EXPECT_EQ(after[1].AvgBitRate, before[1].AvgBitRate);
    EXPECT_EQ(after[2].AvgBitRate, 96000u);
}

TEST_F(EsdsPatcherTest, InputAndOutputHandling) {
    const std::string c = copyOf("c.mp4");
    const std::string v = copyOf("v.mp4");
    const std::string input = vmtest::readFile(c);
    vmtest::writeFile(work / "text.txt", "not a movie at all");
    vmtest::writeFile(work / "old.mp4", "an older output");
    vmtest::writeFile(work / "keep.mp4", "a good output");
    fs::create_directory(work / "folder");
    fs::create_symlink(c, work / "link.mp4");

    // An empty outPath means that only the result and the log line are checked.
    struct Case {
        const char *name;
        std::string args;
        std::int32_t result;
        std::string line;     // a line the log must hold
        std::string outPath;  // when set: the file there afterwards
        std::string outBytes; // its expected bytes ("" = must not exist)
    };
    // The cases run in order in one folder, so later ones see the files of earlier ones. Where
    // -aab is followed by two paths, it takes o5.mp4 as its value and o6.mp4 becomes the output;
    // the next case then replaces o6.mp4. A missing folder inside the work folder gives a
    // different message from a missing folder at the root, and neither folder may be created.
    const std::vector<Case> cases = {
        {"no arguments", "", 0, kNothingChanged, "", ""},
        {"no options copies the input", c + " " + (work / "o1.mp4"), 0, kNothingChanged, work / "o1.mp4",
         input},
        {"an existing output is replaced", c + " " + (work / "old.mp4"), 0, kNothingChanged, work / "old.mp4",
         input},
        {"missing folders of the output are made", c + " " + (work / "new/deeper/o2.mp4"), 0, kNothingChanged,
         work / "new/deeper/o2.mp4", input},
        {"an option before the input takes its value and finds nothing to patch yet", "-aab 96 " + c, 0,
         kNothingChanged, "", ""},
        {"missing input", (work / "nope.mp4") + " " + (work / "o3.mp4"), 1, kInputMissing, work / "o3.mp4",
         ""},
        {"input in a missing folder makes no folder", (work / "nodir/x.mp4"), 1, kInputMissing,
         work / "nodir", ""},
        {"input below no folder at all", "/vidmori-no-such-root/x.mp4", 1, kInputNotFound,
         "/vidmori-no-such-root", ""},
        {"input is a folder", (work / "folder") + " " + (work / "o4.mp4"), 1, kInputUnreadable,
         work / "o4.mp4", ""},
        {"input is no movie", (work / "text.txt") + " " + (work / "keep.mp4") + " -aab 96", 1, kInputNotMovie,
         work / "keep.mp4", "a good output"},
        {"audio options on a file without audio still take their value",
         v + " -aab " + (work / "o5.mp4") + " " + (work / "o6.mp4"), 0, kNothingChanged, work / "o5.mp4", ""},
        {"the package's phone line on a silent movie leaves it as it is",
         v + " " + (work / "o6.mp4") + " -amb 32 -aab 32", 0, kNothingChanged, work / "o6.mp4",
         vmtest::readFile(v)},
        {"an option without a value is ignored", c + " -aab", 0, kNothingChanged, "", ""},
        {"video options find no descriptor and change nothing", c + " -vab 96", 0, kNothingChanged, "", ""},
        {"an output under a file cannot be made", c + " " + (work / "text.txt/o7.mp4") + " -aab 96", 1,
         kOutputError, "", ""},
        {"an output that is a folder is left alone", c + " " + (work / "folder") + " -aab 96", 1,
         kOutputError, "", ""},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        const PatcherRun run = runPatcher(t.args);
        EXPECT_EQ(run.result, t.result) << run.log;
        // rfind with position 0 tests for a prefix: the banner must open the log of failed runs as
        // well.
        EXPECT_TRUE(run.log.rfind("ZADADevedez for Clipmori Version 0.01\n", 0) == 0) << run.log;
        EXPECT_TRUE(run.Logged(t.line)) << run.log;
        if (!t.outPath.empty()) {
            if (t.outBytes.empty()) {
                EXPECT_FALSE(vmtest::exists(t.outPath));
            } else {
                EXPECT_EQ(vmtest::readFile(t.outPath), t.outBytes);
            }
        }
    }
    // Several cases name no output and so work on this file itself; as none of them had anything
    // to patch, its bytes must be the same.
    EXPECT_EQ(vmtest::readFile(c), input);
    EXPECT_TRUE(fs::is_directory(work / "folder"));
    EXPECT_TRUE(fs::is_empty(work / "folder"));
    // No temporary file is left behind by the failed runs.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(work.path()))
        names.push_back(entry.path().filename().string());
    // The order of a directory listing is not specified, so it is sorted before comparing. Among
    // the names that must be absent are o3.mp4 and o4.mp4, the outputs of failed runs.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.mp4", "folder", "keep.mp4", "link.mp4", "new", "o1.mp4",
                                               "o6.mp4", "old.mp4", "text.txt", "v.mp4"}));
}

TEST_F(EsdsPatcherTest, AnOutputThatIsTheInputIsPatchedInPlace) {
    const std::string c = copyOf("c.mp4");
    const std::string input = vmtest::readFile(c);
    fs::create_symlink(c, work / "link.mp4");
    // Three spellings of one file: the same path, a symbolic link to it and a path with a doubled
    // slash. A plain comparison of strings would catch only the first.
    for (const std::string &output : {c, work / "link.mp4", work.path() + "//c.mp4"}) {
        SCOPED_TRACE(output);
        const PatcherRun run = runPatcher(c + " " + output + " -ab 128");
        ASSERT_EQ(run.result, 0) << run.log;
        const std::string patched = vmtest::readFile(c);
        ASSERT_EQ(patched.size(), input.size());
        EXPECT_EQ(lastAudio(readEsds(patched))->AvgBitRate, 128000u);
        EXPECT_EQ(streamHash(c), streamHash(*media / "c.mp4"));
        // The link has to survive as a link, with the patch landing in the file it points to.
        EXPECT_TRUE(fs::is_symlink(work / "link.mp4"));
        // Puts the original back, so the next round cannot pass on what this one patched.
        copyOf("c.mp4");
    }
}

struct LayoutCase {
    // With result 0 and `patched` false the output must be an exact copy of the input; any other
    // result means that no output may exist.
    const char *name;
    std::string movie;
    std::int32_t result;
    bool patched; // the audio average bit rate became 96000
};

TEST_F(EsdsPatcherTest, DescriptorLayoutsAndAtomSizes) {
    EsdsSpec longForm;
    longForm.Widths = {4, 4, 4, 4};
    EsdsSpec mixed;
    mixed.Widths = {2, 3, 1, 4};
    EsdsSpec badTag;
    badTag.ESTag = 2;
    EsdsSpec badObject;
    badObject.ObjectType = 0x21;
    EsdsSpec visual;
    visual.ObjectType = 0x20;
    EsdsSpec fiveByteLength;
    fiveByteLength.Raw = std::string("\x03\x80\x80\x80\x80\x19", 6) + std::string(25, '\0');
    EsdsSpec cut;
    cut.CutBytes = 1;
    EsdsSpec padded;
    padded.Padding = std::string(5, '\0');
    EsdsSpec bigInfo;
    // 300 bytes need a two-byte length, 82 2C, and so do the two descriptors around them with 316
    // and 325 bytes. Tag 6 stays short.
    bigInfo.DecoderInfo = std::string(300, 'x');
    bigInfo.Widths = {2, 2, 2, 1};

    const std::string good = audioMovie(EsdsSpec());
    const std::string goodTrack = track("soun", soundEntry(esdsAtom(EsdsSpec())));
    const std::string mdat = atom("mdat", "data");
    // A good track lies under 3001 nested movie atoms. The tool has to come back normally and
    // leave it unpatched, instead of running out of stack.
    std::string nested = goodTrack;
    for (int i = 0; i < 3000; ++i)
        nested = atom("moov", nested);

    // Damage to the top-level atoms, or a file without a movie, is an error and gives result 1.
    // Trouble inside the movie only means that nothing is found to patch, so the result is 0. A
    // size of 1 announces a 64-bit size after the type, which counts its own 16 header bytes; 15
    // is therefore too small. The movie running past the file claims 9 bytes more than its track
    // where 8 would be right.
    const std::vector<LayoutCase> cases = {
        {"short lengths", good, 0, true},
        {"four-byte lengths", audioMovie(longForm), 0, true},
        {"mixed length widths", audioMovie(mixed), 0, true},
        {"a long decoder info", audioMovie(bigInfo), 0, true},
        {"padding after the descriptors", audioMovie(padded), 0, true},
        {"ES_Descriptor tag not 3", audioMovie(badTag), 0, false},
        {"unknown object type", audioMovie(badObject), 0, false},
        {"a visual descriptor under a sound handler", audioMovie(visual), 0, false},
        {"a five-byte length", audioMovie(fiveByteLength), 0, false},
        {"descriptors running past the atom", audioMovie(cut), 0, false},
        {"the esds running past its sample entry",
         movie(track("soun", soundEntry(esdsAtom(EsdsSpec()), 0, -1))), 0, false},
        {"a version-1 sound entry", movie(track("soun", soundEntry(esdsAtom(EsdsSpec()), 1))), 0, false},
        {"a video handler", movie(track("vide", soundEntry(esdsAtom(EsdsSpec())))), 0, false},
        {"upper-case types and handler",
         kFtyp + atom("MOOV", track("soun", soundEntry(esdsAtom(EsdsSpec())), true)) + mdat, 0, true},
        {"two tracks, the second without audio",
         movie(goodTrack + track("vide", soundEntry(esdsAtom(EsdsSpec())))), 0, true},
        {"a 64-bit movie atom", kFtyp + be(1, 4) + "moov" + be(16 + goodTrack.size(), 8) + goodTrack + mdat,
         0, true},
        {"a 64-bit atom before the movie",
         kFtyp + be(1, 4) + "free" + be(24, 8) + be(0, 8) + atom("moov", goodTrack), 0, true},
        {"trailing bytes after the movie", good + "abc", 0, true},
        {"movies nested very deep", kFtyp + atom("moov", nested), 0, false},
        {"an atom of size 0 before the movie", kFtyp + be(0, 4) + "free" + atom("moov", goodTrack), 1, false},
        {"an atom of size 3 before the movie", kFtyp + be(3, 4) + "free" + atom("moov", goodTrack), 1, false},
        {"a movie running past the file", kFtyp + be(goodTrack.size() + 9, 4) + "moov" + goodTrack, 1, false},
        {"a 64-bit size below its header", kFtyp + be(1, 4) + "moov" + be(15, 8) + goodTrack, 1, false},
        {"a track running past the movie",
         kFtyp + atom("moov", be(goodTrack.size() + 1, 4) + goodTrack.substr(4)), 0, false},
        {"no movie atom", kFtyp + mdat, 1, false},
        {"empty file", "", 1, false},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = work / "in.mp4";
        const std::string out = work / "out.mp4";
        vmtest::writeFile(in, c.movie);
        // Removes the output of the previous case, so the checks below see only what this run
        // wrote.
        fs::remove(out);
        const PatcherRun run = runPatcher(in + " " + out + " -aab 96");
        EXPECT_EQ(run.result, c.result) << run.log;
        EXPECT_EQ(vmtest::readFile(in), c.movie);
        if (c.result != 0) {
            EXPECT_FALSE(vmtest::exists(out));
            continue;
        }
        const std::string output = vmtest::readFile(out);
        if (!c.patched) {
            EXPECT_EQ(output, c.movie);
            EXPECT_TRUE(run.Logged(kNothingChanged)) << run.log;
            continue;
        }
        const std::vector<EsdsSeen> seen = readEsds(output);
        // Exactly one descriptor may carry the new rate, which also covers the movie with two
        // tracks, where the one under the video handler has to keep 64000.
        EXPECT_EQ(
            std::count_if(seen.begin(), seen.end(), [](const EsdsSeen &e) { return e.AvgBitRate == 96000; }),
            1);
        EXPECT_EQ(differences(c.movie, output).size(), 2u); // 00 00 FA 00 -> 00 01 77 00
        EXPECT_EQ(output.size(), c.movie.size());
    }
}

TEST_F(EsdsPatcherTest, SharedTestFilesNeverCrashHangOrChangeTheInput) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    const fs::path root = fs::path(VIDMORI_SHARED_TESTDATA) / "mp4";
    ASSERT_TRUE(fs::is_directory(root));
    int files = 0, patched = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        const std::string in = work / "in";
        const std::string out = work / "out";
        // The copy has a fixed name without an extension, so the tool has nothing but the content
        // to go by.
        fs::copy_file(entry.path(), in, fs::copy_options::overwrite_existing);
        // copy_file carries the permissions over, and a read-only source would stop the in-place
        // run and the next overwrite.
        fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(out);
        const std::string input = vmtest::readFile(in);

        const PatcherRun copy = runPatcher(in + " " + out + " -aab 96 -amb 128 -abs 6144");
        // Any file may be refused or accepted, but an output must exist exactly when the run
        // reports success.
        EXPECT_TRUE(copy.result == 0 || copy.result == 1) << copy.log;
        EXPECT_EQ(vmtest::readFile(in), input);
        EXPECT_EQ(vmtest::exists(out), copy.result == 0);
        if (copy.result == 0) {
            const std::string output = vmtest::readFile(out);
            ASSERT_EQ(output.size(), input.size());
            // An accepted file without a suitable descriptor comes out as a plain copy, so only
            // files that differ are checked further and counted.
            if (output != input) {
                ++patched;
                const std::optional<EsdsSeen> audio = lastAudio(readEsds(input));
                ASSERT_TRUE(audio);
                // Even with three options at once, the changes must stay inside the body of the
                // last audio descriptor.
                for (const std::size_t at : differences(input, output))
                    EXPECT_TRUE(at >= audio->Atom + 8 && at < audio->Atom + audio->Size) << at;
                EXPECT_EQ(streamHash(out), streamHash(in));
            }
        }
        // In place: a failure leaves the file as it was.
        const PatcherRun inPlace = runPatcher(in + " -aab 96");
        if (inPlace.result != 0) {
            EXPECT_EQ(vmtest::readFile(in), input);
        } else {
            EXPECT_EQ(vmtest::readFile(in).size(), input.size());
        }
    }
    // Lower bounds that keep the test from passing on a nearly empty folder, or on files of which
    // hardly any reach the patching code.
    EXPECT_GT(files, 20);
    EXPECT_GT(patched, 3);
}

} // namespace
