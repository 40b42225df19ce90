// iPods mounted as disks: a track added through the library layer lands in a
// real iTunesDB made by libgpod, with its tags, video kind, length, bit rate
// and sample rate, and the file is copied onto the iPod.
#include <gtest/gtest.h>

#include <gpod/itdb.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ProbedMedia.h"
#include "platform/musiclibrary/MusicLibrary.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct ItdbFree {
    void operator()(Itdb_iTunesDB *db) const { itdb_free(db); }
};

// An iPod as a folder of the volumes folder, its database made by libgpod.
void initIPod(const fs::path &mountPoint, const std::string &name) {
    fs::create_directories(mountPoint);
    GError *error = nullptr;
    ASSERT_TRUE(itdb_init_ipod(mountPoint.c_str(), "MA450", name.c_str(), &error))
        << (error ? error->message : "");
}

TEST(iPodLibrary, ATrackIsAddedToTheNamediPodWithItsTagsAndVideoKind) {
    vmtest::TempFolder tmp;
    vmtest::ScopedEnv volumes("VIDMORI_VOLUMES_DIR", tmp / "volumes");
    initIPod(tmp / "volumes/Other", "Other");
    initIPod(tmp / "volumes/マイiPod", "マイiPod");
    std::ofstream(tmp / "clip.mp4", std::ios::binary) << std::string(4096, 'v');

    musiclibrary::SystemMusicLibrary lib;
    const std::int32_t id = lib.AddFile(tmp / "clip.mp4", "マイiPod").id;
    ASSERT_GT(id, 0);
    musiclibrary::TrackData data;
    data.name = "タイトル";
    data.artist = "Artist";
    data.genre = "Rock";
    data.year = "2007年";
    data.trackNumber = "3";
    data.trackCount = "12";
    data.videoKind = "TV Show";
    ASSERT_TRUE(lib.WriteTrackData(id, "マイiPod", data));

    std::unique_ptr<Itdb_iTunesDB, ItdbFree> db(itdb_parse((tmp / "volumes/マイiPod").c_str(), nullptr));
    ASSERT_TRUE(db);
    ASSERT_EQ(itdb_tracks_number(db.get()), 1u);
    Itdb_Track *t = itdb_track_by_id(db.get(), static_cast<guint32>(id));
    ASSERT_TRUE(t);
    EXPECT_STREQ(t->title, "タイトル");
    EXPECT_STREQ(t->artist, "Artist");
    EXPECT_EQ(t->album, nullptr) << "an empty value sets nothing";
    EXPECT_STREQ(t->genre, "Rock");
    EXPECT_EQ(t->year, 2007);
    EXPECT_EQ(t->track_nr, 3);
    EXPECT_EQ(t->tracks, 12);
    EXPECT_EQ(t->mediatype, static_cast<guint32>(ITDB_MEDIATYPE_TVSHOW));
    EXPECT_EQ(t->size, 4096u);
    EXPECT_TRUE(g_list_find(itdb_playlist_mpl(db.get())->members, t)) << "in the iPod's first playlist";
    gchar *onIPod = itdb_filename_on_ipod(t);
    ASSERT_TRUE(onIPod);
    EXPECT_EQ(fs::file_size(onIPod), 4096u);
    g_free(onIPod);
    EXPECT_TRUE(fs::exists(tmp / "clip.mp4"));

    std::unique_ptr<Itdb_iTunesDB, ItdbFree> other(itdb_parse((tmp / "volumes/Other").c_str(), nullptr));
    ASSERT_TRUE(other);
    EXPECT_EQ(itdb_tracks_number(other.get()), 0u) << "only the named iPod";
}

// Real outputs carry their length, the bit rate and sample rate of their
// sound, as ffprobe reports them; what the file does not tell, or the
// database cannot hold, is 0, and the track is added all the same.
TEST(iPodLibrary, ATrackCarriesTheLengthBitRateAndSampleRateOfItsFile) {
    vmtest::TempFolder tmp;
    vmtest::ScopedEnv volumes("VIDMORI_VOLUMES_DIR", tmp / "volumes");
    initIPod(tmp / "volumes/Props", "Props");
    enum class Expect { Probed, NoSound, RateTooHigh, Zeros };
    const struct {
        std::string file;
        std::string ffmpegArgs; // none: the file holds text
        Expect expect;
    } cases[] = {
        {"sound.m4a", mltest::kSoundM4a, Expect::Probed},
        {"sound.mp3", mltest::kSoundMp3, Expect::Probed},
        {"movie.mp4", mltest::kMovieMp4, Expect::Probed}, // the sound's rates, not the picture's
        {"silent.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4", Expect::NoSound},
        {"96kHz.m4a", "-f lavfi -i sine=duration=1:sample_rate=96000 -c:a aac", Expect::RateTooHigh},
        {"unreadable.m4a", "", Expect::Zeros},
    };
    musiclibrary::SystemMusicLibrary lib;
    std::vector<std::pair<std::int32_t, musiclibrary::TrackProperties>> added;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp / c.file;
        if (c.ffmpegArgs.empty())
            vmtest::writeFile(path, "no movie at all");
        else
            ASSERT_TRUE(vmtest::ffmpeg(c.ffmpegArgs + " " + path));
        musiclibrary::TrackProperties expected = mltest::probed(path);
        switch (c.expect) {
        case Expect::Probed:
            ASSERT_GT(expected.lengthMs, 0);
            ASSERT_GT(expected.bitRateKbps, 0);
            ASSERT_GT(expected.sampleRate, 0);
            break;
        case Expect::NoSound:
            ASSERT_GT(expected.lengthMs, 0);
            ASSERT_EQ(expected.bitRateKbps + expected.sampleRate, 0);
            break;
        case Expect::RateTooHigh:
            ASSERT_EQ(expected.sampleRate, 96000);
            expected.sampleRate = 0; // the database holds at most 65535 Hz
            break;
        case Expect::Zeros:
            expected = {};
            break;
        }
        const musiclibrary::AddResult r = lib.AddFile(path, "Props");
        ASSERT_GT(r.id, 0) << r.failure;
        added.emplace_back(r.id, expected);
    }

    std::unique_ptr<Itdb_iTunesDB, ItdbFree> db(itdb_parse((tmp / "volumes/Props").c_str(), nullptr));
    ASSERT_TRUE(db);
    ASSERT_EQ(itdb_tracks_number(db.get()), std::size(cases));
    for (std::size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        const Itdb_Track *t = itdb_track_by_id(db.get(), static_cast<guint32>(added[i].first));
        ASSERT_TRUE(t);
        const musiclibrary::TrackProperties &expected = added[i].second;
        EXPECT_NEAR(t->tracklen, expected.lengthMs, 5) << "milliseconds";
        EXPECT_EQ(t->bitrate, expected.bitRateKbps) << "kbit/s";
        EXPECT_EQ(t->samplerate, expected.sampleRate);
        EXPECT_EQ(t->size, fs::file_size(tmp / cases[i].file));
    }
}

TEST(iPodLibrary, AnUnknowniPodCannotBeReachedAndABrokenOneAddsNothing) {
    vmtest::TempFolder tmp;
    vmtest::ScopedEnv volumes("VIDMORI_VOLUMES_DIR", tmp / "volumes");
    fs::create_directories(tmp / "volumes/Broken/iPod_Control");
    std::ofstream(tmp / "clip.m4a") << "a";
    musiclibrary::SystemMusicLibrary lib;
    const struct {
        std::string source;
        std::int32_t id;
        std::string failure;
    } cases[] = {
        {"Nobody", -1, "\"Nobody\"という名前のiPodはマウントされていません"},
        {"broken", -1, "\"broken\"という名前のiPodはマウントされていません"}, // names are compared exactly
        {"Broken", 0, "iPod\"" + (tmp / "volumes/Broken") + "\"のデータベースを読めません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const musiclibrary::AddResult r = lib.AddFile(tmp / "clip.m4a", c.source);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.failure, c.failure);
    }
    EXPECT_FALSE(lib.WriteTrackData(1, "Broken", {}));
}

// A device whose music folders are links: the copy goes only where the link
// leads on the device itself, never off it.
TEST(iPodLibrary, AMusicFolderThatLeadsOffTheDeviceTakesNoCopy) {
    const struct {
        std::string name;
        bool outside; // every music folder leads off the device, else to a folder on it
    } cases[] = {{"links off the device", true}, {"links on the device", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder tmp;
        vmtest::ScopedEnv volumes("VIDMORI_VOLUMES_DIR", tmp / "volumes");
        const fs::path ipod = fs::path(tmp / "volumes/Crafted");
        initIPod(ipod, "Crafted");
        const fs::path elsewhere = c.outside ? fs::path(tmp / "home") : ipod / "Elsewhere";
        fs::create_directories(elsewhere);
        for (const auto &e : fs::directory_iterator(ipod / "iPod_Control/Music")) {
            fs::remove_all(e.path());
            fs::create_directory_symlink(elsewhere, e.path());
        }
        std::ofstream(tmp / "clip.m4a") << "a";

        const musiclibrary::AddResult r =
            musiclibrary::SystemMusicLibrary().AddFile(tmp / "clip.m4a", "Crafted");
        if (c.outside) {
            EXPECT_EQ(r.id, 0);
            EXPECT_NE(r.failure.find("iPodの外を指しています"), std::string::npos) << r.failure;
            EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was copied off the device";
        } else {
            EXPECT_GT(r.id, 0) << r.failure;
            EXPECT_FALSE(fs::is_empty(elsewhere));
        }
        std::unique_ptr<Itdb_iTunesDB, ItdbFree> db(itdb_parse(ipod.c_str(), nullptr));
        ASSERT_TRUE(db);
        EXPECT_EQ(itdb_tracks_number(db.get()), c.outside ? 0u : 1u);
        if (!c.outside) {
            // The track names its file in a music folder of the device, where it is found.
            Itdb_Track *t = itdb_track_by_id(db.get(), static_cast<guint32>(r.id));
            ASSERT_TRUE(t && t->ipod_path);
            EXPECT_EQ(std::string(t->ipod_path).rfind(":iPod_Control:Music:F", 0), 0u) << t->ipod_path;
            gchar *onIPod = itdb_filename_on_ipod(t);
            ASSERT_TRUE(onIPod);
            EXPECT_EQ(vmtest::readFile(onIPod), "a");
            g_free(onIPod);
        }
    }
}

} // namespace
