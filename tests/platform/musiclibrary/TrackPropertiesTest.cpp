// A file's length and sound rates, as the library and the iPods record them:
// what ffprobe shows of it. Files of the MP4 family with AAC sound are read
// from their movie record, in blocks, without FFmpeg; every other file, and
// every record only FFmpeg reads as ffprobe does, through FFmpeg.
#include <gtest/gtest.h>

#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "ProbedMedia.h"
#include "platform/musiclibrary/IsoTrackProperties.h"
#include "platform/quicktime/LibavBackend.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/Mp4Bytes.h"
#include "tests/support/TempFolder.h"

namespace {

using musiclibrary::ReadIsoTrackProperties;
using musiclibrary::ReadTrackProperties;
using musiclibrary::TrackProperties;

// The two readings agree: the length to the millisecond (ffprobe prints
// seconds), the rates exactly.
void expectProbed(const std::string &path) {
    const TrackProperties expected = mltest::probed(path), read = ReadTrackProperties(path);
    EXPECT_NEAR(read.lengthMs, expected.lengthMs, 1);
    EXPECT_EQ(read.bitRateKbps, expected.bitRateKbps);
    EXPECT_EQ(read.sampleRate, expected.sampleRate);
}

// Whether the FFmpeg module is loaded in this process.
bool ffmpegModuleLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, qt::kLibavModule))
                *static_cast<bool *>(found) = true;
            return 0;
        },
        &loaded);
    return loaded;
}

TEST(TrackProperties, EveryKindOfFileCarriesWhatFfprobeShows) {
    vmtest::TempFolder tmp;
    const std::string sine = "-f lavfi -i sine=duration=1:sample_rate=";
    const struct {
        std::string file;
        std::string ffmpegArgs;
        bool fromRecord; // read from the movie record, without FFmpeg
    } cases[] = {
        {"aac.m4a", mltest::kSoundM4a, true},
        {"movie.mp4", mltest::kMovieMp4, true},
        // The rate is in the AAC configuration alone: 16 bits cannot hold it.
        {"96kHz.m4a", sine + "96000 -c:a aac", true},
        // QuickTime sound descriptions of version 1 and 2, esds in a wave atom.
        {"aac.mov", sine + "48000 -c:a aac -f mov", true},
        {"96kHz.mov", sine + "96000 -c:a aac -f mov", true},
        {"phone.3gp", sine + "16000 -ac 1 -c:a aac -b:a 24k -f 3gp", true},
        // The first sound track's rates.
        {"two.mp4", sine + "22050 " + sine + "48000 -map 0 -map 1 -c:a aac", true},
        {"silent.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4", true},
        {"cbr.mp3", mltest::kSoundMp3, false},
        {"vbr.mp3", sine + "32000 -c:a libmp3lame -q:a 6", false},
        {"pcm.wav", sine + "22050 -c:a pcm_s16le", false},
        {"vorbis.ogg", sine + "44100 -c:a libvorbis", false},
        // A codec whose decoder, not the record, gives ffprobe its bit rate.
        {"mp3.mp4", sine + "44100 -c:a libmp3lame -b:a 96k", false},
        // A fragmented movie's samples lie in its fragments.
        {"fragmented.m4a", sine + "44100 -c:a aac -movflags frag_keyframe+empty_moov", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp / c.file;
        ASSERT_TRUE(vmtest::ffmpeg(c.ffmpegArgs + " " + path));
        EXPECT_EQ(ReadIsoTrackProperties(path).has_value(), c.fromRecord);
        const TrackProperties expected = mltest::probed(path);
        ASSERT_GT(expected.lengthMs, 0);
        ASSERT_EQ(expected.sampleRate > 0, c.file != "silent.mp4");
        expectProbed(path);
    }
}

// Reading an MP4, QuickTime or 3GPP file's record costs no loading of
// FFmpeg's hundred-odd libraries; an MP3 needs them. Each is read in a
// process of its own, so what other tests loaded does not count.
TEST(TrackProperties, TheMovieRecordIsReadWithoutLoadingFfmpeg) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vmtest::TempFolder tmp;
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundM4a + " " + (tmp / "sound.m4a")));
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kMovieMp4 + " " + (tmp / "movie.mp4")));
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundMp3 + " " + (tmp / "sound.mp3")));
    for (const char *file : {"sound.m4a", "movie.mp4", "sound.mp3"}) {
        SCOPED_TRACE(file);
        const std::string path = tmp / file;
        const bool needsFfmpeg = std::string(file) == "sound.mp3";
        EXPECT_EXIT(
            {
                const bool before = ffmpegModuleLoaded();
                const TrackProperties read = ReadTrackProperties(path);
                std::_Exit(before || read.sampleRate == 0 ? 2 : ffmpegModuleLoaded() ? 1 : 0);
            },
            testing::ExitedWithCode(needsFfmpeg ? 1 : 0), "");
    }
}

// A long movie's sample tables span many blocks of the reading, entries
// across their ends: every sample counts, to the last.
TEST(TrackProperties, ALongMovieIsReckonedOverAllItsSamples) {
    vmtest::TempFolder tmp;
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kMovieMp4 + " " + (tmp / "one.mp4")));
    // 30 minutes of copies: 84,000 sound samples in some 10,000 runs of
    // chunks, a sample-to-chunk table of 130 KB.
    ASSERT_TRUE(
        vmtest::ffmpeg("-stream_loop 1799 -i " + (tmp / "one.mp4") + " -c copy " + (tmp / "long.mp4")));
    const std::string path = tmp / "long.mp4";
    ASSERT_TRUE(ReadIsoTrackProperties(path));
    ASSERT_GT(mltest::probed(path).lengthMs, 1799000);
    expectProbed(path);
}

// Records changed by hand, each read as ffprobe reads it: from the record
// where the record's own fields give ffprobe's values, through FFmpeg where a
// table is damaged or one FFmpeg repairs, and never past an atom or the file.
TEST(TrackProperties, ARecordIsReckonedAsFfmpegReckonsIt) {
    vmtest::TempFolder tmp;
    const std::string made = tmp / "made.m4a";
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundM4a + " " + made));
    const vmtest::Bytes original = vmtest::readFile(made);
    // Where the first atom of that type has its size field, and its fields
    // after a full atom's version and flags.
    const auto sizeOf = [&original](const std::string &type) {
        const std::size_t found = original.find(type);
        if (found == std::string::npos)
            throw std::runtime_error("no " + type);
        return found - 4;
    };
    const auto fieldsOf = [&sizeOf](const std::string &type) { return sizeOf(type) + 12; };
    const auto set32 = [](vmtest::Bytes &b, std::size_t where, std::uint32_t value) {
        b.replace(where, 4, vmtest::be32(value));
    };
    const struct {
        std::string name;
        std::function<void(vmtest::Bytes &)> change;
        bool fromRecord;
    } cases[] = {
        // The bit rate is over the media header's duration, cut to the
        // samples' duration, and as esds states it when that is 0.
        {"media header shorter than its samples",
         [&](vmtest::Bytes &b) { set32(b, fieldsOf("mdhd") + 12, 30000); }, true},
        {"media header longer than its samples",
         [&](vmtest::Bytes &b) { set32(b, fieldsOf("mdhd") + 12, 90000); }, true},
        {"media header of no duration",
         [&](vmtest::Bytes &b) {
             set32(b, fieldsOf("mdhd") + 12, 0);
             // The DecoderConfigDescriptor's avgBitrate, after the ES_Descriptor's
             // tag, length, id and flags and its own tag, length, type,
             // stream type, buffer size and maximum.
             set32(b, fieldsOf("esds") + 22, 50000);
         },
         true},
        // A delta written negative counts as 1 and moves the times back: the
        // next delta shrinks to 1, and the 45 samples last 45 units.
        {"negative time delta", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stts") + 8, 0xFFFFFFF0); }, true},
        // The bit rate is over the samples the chunks hold; when the chunks
        // would hold more samples than there are, as esds states it.
        {"fewer samples in chunks than sized", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stsc") + 8, 10); },
         true},
        {"more samples in chunks than sized",
         [&](vmtest::Bytes &b) {
             set32(b, fieldsOf("stsc") + 8, 1000);
             set32(b, fieldsOf("esds") + 22, 50000);
         },
         true},
        {"movie header of no duration", [&](vmtest::Bytes &b) { set32(b, fieldsOf("mvhd") + 12, 0); }, true},
        // Tables larger than their atoms, which FFmpeg reads into what follows.
        {"sample sizes past their atom",
         [&](vmtest::Bytes &b) { set32(b, fieldsOf("stsz") + 4, 0x10000000); }, false},
        {"time deltas past their atom", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stts"), 0x20000000); },
         false},
        {"chunks past their atom", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stco"), 0x3FFFFFFF); }, false},
        // Samples placed in a chunk past the last.
        {"chunk past the last", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stsc") + 4, 7); }, false},
        {"description past its table", [&](vmtest::Bytes &b) { set32(b, fieldsOf("stsd") + 4, 0x7FFFFFF0); },
         false},
        // The record ends past the file.
        {"truncated record", [&](vmtest::Bytes &b) { b.resize(b.size() - 100); }, false},
        // A size that is no size ends the walk of its parent: no sound here.
        {"atom of size 3", [&](vmtest::Bytes &b) { set32(b, sizeOf("mdia"), 3); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::Bytes bytes = original;
        c.change(bytes);
        ASSERT_NE(bytes, original);
        const std::string path = tmp / "changed.m4a";
        vmtest::writeFile(path, bytes);
        EXPECT_EQ(ReadIsoTrackProperties(path).has_value(), c.fromRecord);
        expectProbed(path);
    }
}

} // namespace
