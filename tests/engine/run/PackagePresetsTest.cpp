// Every item of the package's presets and of the two built-in presets, queued
// in one main window and run: each job ends with its result in its record (and
// in its job file when it came from one), and each output plays with the
// codecs and tags its preset asks for; each video item shows the picture in
// its shape, whatever the shape of the input's pixels.
#include "RunTestSupport.h"

#include <algorithm>

#include "platform/quicktime/UserDataAtoms.h"
#include "settings/CDefaultSetting.h"

namespace runtest {
namespace {

struct PresetCase {
    std::string file; // preset file: default_setting/... or the bundle's Resources/...
    int item;
    std::string ext;
    std::vector<std::string> video, audio;
    bool musicTags; // album, artist, year, track and genre besides the title
    bool rewritten; // the atom rewriter made the output from a temporary file
    bool psp;       // the title tool repairs the PSP title
};

const std::vector<PresetCase> kCases = {
    {"default_setting/Transcoding_AudioPlayer.ini", 1, ".m4a", {}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_AudioPlayer.ini", 2, ".mp3", {}, {"mp3"}, true, false, false},
    {"default_setting/Transcoding_AudioPlayer.ini", 3, ".mp3", {}, {"mp3"}, true, false, false},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 1, ".3gp", {"mpeg4"}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 2, ".3gp", {"mpeg4"}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 3, ".3gp", {"mpeg4"}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 4, ".3gp", {"mpeg4"}, {"aac"}, false, false, false},
    {"default_setting/Transcoding_Mobile_3GPP2.ini", 1, ".3g2", {"mpeg4"}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_Mobile_3GPP2.ini", 2, ".3g2", {"mpeg4"}, {"aac"}, true, false, false},
    {"default_setting/Transcoding_PSP.ini", 1, ".MP4", {"mpeg4"}, {"aac"}, true, true, true},
    {"default_setting/Transcoding_PSP.ini", 2, ".MP4", {"h264"}, {"aac"}, true, true, true},
    {"default_setting/Transcoding_iPod.ini", 1, ".mp4", {"h264"}, {"aac"}, true, true, false},
    {"default_setting/Transcoding_iPod.ini", 2, ".mp4", {"h264"}, {"aac"}, true, true, false},
    {"Vidmori.app/Contents/Resources/Transcoding_AAC_Quorin.ini", 1, ".m4a", {}, {"aac"}, true, false, false},
    {"Vidmori.app/Contents/Resources/Transcoding_AAC_Quorin.ini", 2, ".m4a", {}, {"aac"}, true, false, false},
    {"Vidmori.app/Contents/Resources/Transcoding_AAC_Quorin.ini", 3, ".m4a", {}, {"aac"}, true, false, false},
    {"Vidmori.app/Contents/Resources/Transcoding_MP3_Quorin.ini", 1, ".mp3", {}, {"mp3"}, true, false, false},
    {"Vidmori.app/Contents/Resources/Transcoding_MP3_Quorin.ini", 2, ".mp3", {}, {"mp3"}, true, false, false},
    {"Vidmori.app/Contents/Resources/Transcoding_MP3_Quorin.ini", 3, ".mp3", {}, {"mp3"}, true, false, false},
};

std::vector<std::string> templatesOf(const std::string &file, int item) {
    const CTranscoding preset(fw::FolderItem::FromPath(std::string(VIDMORI_APP_DIR) + "/" + file));
    std::vector<std::string> out;
    for (int k = 0; k < preset.CountCommands(item); ++k)
        out.push_back(preset.Command(item, k));
    return out;
}

// Artist, album, year, track (with the count of tracks after a "/") and genre:
// from ffprobe, or from the 3GPP asset atoms (perf, albm with its track byte,
// yrrc, gnre), which ffprobe does not show and which hold no count of tracks;
// and how many items of these kinds the program's own reader finds.
struct MusicTags {
    std::string artist, album, year, track, genre;
    std::size_t items = 0; // iTunes items or 3GPP asset atoms of these five kinds
};

bool isAssetFile(const fs::path &file) {
    const std::string ext = file.extension().string();
    return ext == ".3gp" || ext == ".3g2";
}

MusicTags musicTagsOf(const fs::path &file, Probe &p) {
    const bool assets = isAssetFile(file);
    MusicTags tags;
    if (!assets)
        tags = {p.tags["artist"], p.tags["album"], p.tags["date"], p.tags["track"], p.tags["genre"], 0};
    for (const qt::MetaDataRecord &r : qt::ReadUserDataRecords(file.string())) {
        if (r.key != "\251ART" && r.key != "\251alb" && r.key != "\251day" && r.key != "trkn" &&
            r.key != "\251gen")
            continue;
        ++tags.items;
        if (!assets)
            continue;
        if (r.key == "\251ART")
            tags.artist = r.value;
        else if (r.key == "\251alb")
            tags.album = r.value;
        else if (r.key == "\251gen")
            tags.genre = r.value;
        else if (r.key == "\251day" && r.value.size() == 2)
            tags.year = std::to_string((static_cast<unsigned char>(r.value[0]) << 8) |
                                       static_cast<unsigned char>(r.value[1]));
        else if (r.key == "trkn" && r.value.size() == 8)
            tags.track = std::to_string(static_cast<unsigned char>(r.value[3]));
    }
    return tags;
}

// A video item of the package and the frame its pictures are fitted into.
struct FrameCase {
    std::string file;
    int item;
    int width, height;
};

const std::vector<FrameCase> kFrames = {
    {"default_setting/Transcoding_Mobile_3GPP.ini", 1, 176, 144},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 2, 320, 240},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 3, 320, 240},
    {"default_setting/Transcoding_Mobile_3GPP.ini", 4, 320, 240},
    {"default_setting/Transcoding_Mobile_3GPP2.ini", 1, 176, 144},
    {"default_setting/Transcoding_Mobile_3GPP2.ini", 2, 320, 240},
    {"default_setting/Transcoding_PSP.ini", 1, 320, 240},
    {"default_setting/Transcoding_PSP.ini", 2, 480, 272},
    {"default_setting/Transcoding_iPod.ini", 1, 320, 240},
    {"default_setting/Transcoding_iPod.ini", 2, 640, 480},
};

// The first video stream's stored size and sample aspect ratio, as ffprobe
// gives them ("4:3"; "N/A" when the file holds none).
struct PictureFormat {
    int width = 0, height = 0;
    std::string sar;
};
PictureFormat pictureFormatOf(const fs::path &file) {
    const std::string out = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=width,height,sample_aspect_ratio", "-of", "json", file.string()});
    const QJsonArray streams =
        QJsonDocument::fromJson(QByteArray::fromStdString(out)).object()["streams"].toArray();
    const QJsonObject stream = streams.at(0).toObject();
    return {stream["width"].toInt(), stream["height"].toInt(),
            stream["sample_aspect_ratio"].toString("N/A").toStdString()};
}

// Where the light picture lies on a black frame: the first and last light
// column of the middle row and the first and last light row of the middle
// column of the first picture (-1 when there is none).
struct PictureArea {
    int left = -1, right = -1, top = -1, bottom = -1;
};
PictureArea pictureAreaOf(const fs::path &file, int width, int height, const fs::path &scratch) {
    run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
         "gray", scratch.string()});
    const std::string luma = readFile(scratch);
    PictureArea a;
    if (luma.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return a;
    auto light = [&](int x, int y) {
        return static_cast<unsigned char>(luma[static_cast<std::size_t>(y * width + x)]) > 128;
    };
    for (int x = 0; x < width; ++x)
        if (light(x, height / 2)) {
            a.left = a.left < 0 ? x : a.left;
            a.right = x;
        }
    for (int y = 0; y < height; ++y)
        if (light(width / 2, y)) {
            a.top = a.top < 0 ? y : a.top;
            a.bottom = y;
        }
    return a;
}

class PackagePresetsTest : public RunTest {};

TEST_F(PackagePresetsTest, EveryPresetItemConvertsAndItsResultIsRecorded) {
    // Every item of the package and of the two built-in presets is in the table.
    int items = 0;
    for (const char *folder : {"/package/default_setting", "/package/resources"}) {
        const CDefaultSetting store(fw::FolderItem::FromPath(std::string(VIDMORI_SOURCE_DIR) + folder));
        for (int i = 0; i <= store.Count(); ++i)
            items += store.CountItems(i);
    }
    ASSERT_EQ(items, static_cast<int>(kCases.size()));

    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    w.RunState().keepTemporaryFiles = true; // the rewriter's input, to compare stream hashes with

    std::vector<std::shared_ptr<CConvSetting>> jobs;
    std::vector<fs::path> jobFiles;
    for (std::size_t n = 0; n < kCases.size(); ++n) {
        const PresetCase &c = kCases[n];
        const auto templates = templatesOf(c.file, c.item);
        ASSERT_FALSE(templates.empty()) << c.file << " item " << c.item;
        jobs.push_back(queue(w, input, templates, [&](CConvSetting &job) {
            job.InputTitle = "タイトル " + std::to_string(n);
            job.mArtist = "アーティスト";
            job.mAlbum = "Album " + std::to_string(n);
            job.mYear = "2007";
            job.mTrackNumber = "3";
            job.mTrackCount = "12";
            job.mGenre = "ジャンル " + std::to_string(n);
            if (n % 2 == 0) { // every other job comes from a job file
                const fs::path file = root() / "jobs" / ("job" + std::to_string(n) + ".vjb");
                fs::create_directories(file.parent_path());
                ASSERT_TRUE(job.WriteData(fw::FolderItem::FromPath(file.string()), false));
            }
        }));
        jobFiles.push_back(n % 2 == 0 ? root() / "jobs" / ("job" + std::to_string(n) + ".vjb") : fs::path());
    }
    runQueue(w);
    ASSERT_EQ(finishedCount(), kCases.size());

    for (std::size_t n = 0; n < kCases.size(); ++n) {
        const PresetCase &c = kCases[n];
        SCOPED_TRACE(c.file + " item " + std::to_string(c.item));
        const CConvSetting &job = *jobs[n];
        const Finished &f = finishedOf(jobs[n]);
        EXPECT_EQ(job.ErrNum, 0) << job.ErrStr << "\n" << f.log;
        EXPECT_EQ(job.mCVSucceed, 2);
        ASSERT_FALSE(job.OutputRealFile.empty()) << f.log;
        const fs::path out = job.OutputRealFile;
        EXPECT_EQ(out.parent_path(), media());
        EXPECT_EQ(out.extension(), c.ext);
        ASSERT_TRUE(fs::exists(out));
        EXPECT_NE(f.log.find("\"" + out.string() + "\"に変換しました..."), std::string::npos) << f.log;

        if (!jobFiles[n].empty()) {
            CConvSetting back;
            ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFiles[n].string()), true));
            EXPECT_EQ(back.ErrNum, 0);
            EXPECT_EQ(back.OutputRealFile, out.string());
            EXPECT_EQ(back.mCVSucceed, 2);
        }

        Probe p = probe(out);
        EXPECT_EQ(p.video, c.video);
        EXPECT_EQ(p.audio, c.audio);
        const std::string title = "タイトル " + std::to_string(n);
        if (c.psp) {
            const std::string printed =
                run({std::string(VIDMORI_APP_DIR) + "/cores/tagwright", "-p", out.string()});
            EXPECT_NE(printed.find(title), std::string::npos) << printed;
        } else if (c.ext == ".3gp" || c.ext == ".3g2") {
            // The 3GPP title asset ("titl": version, flags, language, UTF-8 text), which ffprobe does not
            // show.
            const std::string bytes = readFile(out);
            const auto at = bytes.find("titl");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(bytes.substr(at + 10, title.size()), title);
        } else {
            EXPECT_EQ(p.tags["title"], title);
        }
        if (c.musicTags) {
            // The old tag options were rewritten for the current ffmpeg, and the log says so; the
            // rewriter's lines take them themselves.
            EXPECT_EQ(f.log.find("-album -> -metadata album=") != std::string::npos, !c.rewritten) << f.log;
            const MusicTags tags = musicTagsOf(out, p);
            EXPECT_EQ(tags.artist, "アーティスト");
            EXPECT_EQ(tags.album, "Album " + std::to_string(n));
            EXPECT_EQ(tags.year, "2007");
            EXPECT_EQ(tags.track, isAssetFile(out) ? "3" : "3/12");
            EXPECT_EQ(tags.genre, "ジャンル " + std::to_string(n));
        }
        if (c.rewritten) {
            const fs::path temporary = f.cache.TemporaryFile + c.ext;
            ASSERT_TRUE(fs::exists(temporary)) << temporary;
            EXPECT_EQ(streamHash(out), streamHash(temporary));
        }
    }
    // The title tool ran last, for the PSP jobs only.
    for (std::size_t n = 0; n < kCases.size(); ++n)
        EXPECT_EQ(jobs[n]->Command.back().find("tagwright") != std::string::npos, kCases[n].psp);
}

TEST_F(PackagePresetsTest, EveryVideoItemKeepsThePicturesShape) {
    // Every video item of the package is in the table.
    std::size_t videoItems = 0;
    for (const PresetCase &c : kCases)
        if (!c.video.empty()) {
            ++videoItems;
            EXPECT_TRUE(std::any_of(kFrames.begin(), kFrames.end(),
                                    [&](const FrameCase &f) { return f.file == c.file && f.item == c.item; }))
                << c.file << " item " << c.item;
        }
    ASSERT_EQ(kFrames.size(), videoItems);

    // A white picture (and a tone), stored with square, wide or narrow pixels.
    struct Shape {
        std::string name, size, sar;
        double aspect; // of the picture as it is shown
    };
    const std::vector<Shape> shapes = {
        {"wide-pixels", "1440x1080", "4:3", 16.0 / 9.0},
        {"narrow-pixels", "720x480", "8:9", 4.0 / 3.0},
        {"square-pixels", "640x360", "1:1", 16.0 / 9.0},
    };
    fs::create_directories(media());
    cWin &w = newWindow();
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const Shape &s : shapes) {
        const fs::path input = media() / (s.name + ".mov");
        std::string ratio = s.sar; // the filter's own options are parted by ":"
        std::replace(ratio.begin(), ratio.end(), ':', '/');
        run({"ffmpeg",    "-v",    "error", "-y",
             "-f",        "lavfi", "-i",    "color=c=white:s=" + s.size + ":r=15:d=1,setsar=" + ratio,
             "-f",        "lavfi", "-i",    "sine=d=1",
             "-c:v",      "mpeg4", "-c:a",  "aac",
             "-shortest", "-f",    "mov",   input.string()});
        ASSERT_EQ(pictureFormatOf(input).sar, s.sar);
        for (const FrameCase &f : kFrames)
            jobs.push_back(queue(w, input, templatesOf(f.file, f.item)));
    }
    runQueue(w);

    for (std::size_t n = 0; n < jobs.size(); ++n) {
        const Shape &s = shapes[n / kFrames.size()];
        const FrameCase &f = kFrames[n % kFrames.size()];
        SCOPED_TRACE(s.name + " through " + f.file + " item " + std::to_string(f.item));
        ASSERT_EQ(jobs[n]->ErrNum, 0) << jobs[n]->ErrStr << "\n" << finishedOf(jobs[n]).log;
        const fs::path out = jobs[n]->OutputRealFile;

        // The frame is the item's, with square pixels.
        const PictureFormat format = pictureFormatOf(out);
        EXPECT_EQ(format.width, f.width);
        EXPECT_EQ(format.height, f.height);
        EXPECT_EQ(format.sar, "1:1");

        // The picture keeps its shape and lies in the middle, with black bands
        // where the frame's shape differs from it.
        const PictureArea a = pictureAreaOf(out, f.width, f.height, root() / "picture.gray");
        ASSERT_GE(a.left, 0);
        ASSERT_GE(a.top, 0);
        const double shownWidth = std::min<double>(f.width, f.height * s.aspect);
        const double shownHeight = std::min<double>(f.height, f.width / s.aspect);
        const int width = a.right - a.left + 1, height = a.bottom - a.top + 1;
        EXPECT_NEAR(static_cast<double>(width) / height, s.aspect, s.aspect * 0.03)
            << width << "x" << height << " at " << a.left << "," << a.top;
        EXPECT_NEAR(width, shownWidth, 2.0);
        EXPECT_NEAR(height, shownHeight, 2.0);
        EXPECT_NEAR(a.left, (f.width - shownWidth) / 2, 2.0);
        EXPECT_NEAR(a.top, (f.height - shownHeight) / 2, 2.0);
    }
}

TEST_F(PackagePresetsTest, TagValuesAreTextAndEmptyTagsWriteNothing) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    struct Values {
        std::string artist, album, year, track, genre;
    };
    const std::vector<Values> values = {
        {"-f PSP", "\"; touch x; echo \" $HOME `id` 'q' \\ 日本語", "2007", "3/12", "-title $(id)"},
        {"", "", "", "", ""},
    };
    const std::vector<std::string> presets = {"default_setting/Transcoding_iPod.ini",
                                              "default_setting/Transcoding_PSP.ini",
                                              "default_setting/Transcoding_Mobile_3GPP.ini"};
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const Values &v : values)
        for (const std::string &preset : presets)
            jobs.push_back(queue(w, input, templatesOf(preset, 1), [&](CConvSetting &job) {
                job.InputTitle = "題";
                job.mArtist = v.artist;
                job.mAlbum = v.album;
                job.mYear = v.year;
                job.mTrackNumber = v.track;
                job.mGenre = v.genre;
            }));
    runQueue(w);
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        const Values &v = values[n / presets.size()];
        SCOPED_TRACE(presets[n % presets.size()] + " " + v.album);
        ASSERT_EQ(jobs[n]->ErrNum, 0) << jobs[n]->ErrStr << "\n" << finishedOf(jobs[n]).log;
        const fs::path out = jobs[n]->OutputRealFile;
        Probe p = probe(out);
        const MusicTags tags = musicTagsOf(out, p);
        if (v.artist.empty()) {
            EXPECT_EQ(tags.items, 0u); // no empty atoms
        } else {
            EXPECT_EQ(tags.items, 5u);
            EXPECT_EQ(tags.artist, v.artist);
            EXPECT_EQ(tags.album, v.album);
            EXPECT_EQ(tags.year, v.year);
            EXPECT_EQ(tags.track.substr(0, 1), "3");
            EXPECT_EQ(tags.genre, v.genre);
        }
    }
}

TEST_F(PackagePresetsTest, TheJobsFilesInTheWorkFolderAreRemovedWhenItEnds) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    auto job = queue(w, input, templatesOf("default_setting/Transcoding_iPod.ini", 1));
    runQueue(w);
    EXPECT_EQ(job->ErrNum, 0) << finishedOf(job).log;
    const fs::path temporary = finishedOf(job).cache.TemporaryFile;
    ASSERT_FALSE(temporary.empty());
    // The temporary file lay in the job's private folder, which went with it.
    const fs::path work = temporary.parent_path().parent_path();
    EXPECT_EQ(work, fs::path(w.TempFolder->POSIXPath()));
    EXPECT_FALSE(fs::exists(temporary.parent_path()));
    EXPECT_EQ(fileNames(work), std::vector<std::string>{});
}

TEST_F(PackagePresetsTest, TitlesThatBeginWithAHyphenConvertThroughTheRewritersPresets) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    struct Case {
        std::string preset, title;
        bool psp;
    };
    const std::vector<Case> cases = {
        {"default_setting/Transcoding_PSP.ini", "-f PSP", true},
        {"default_setting/Transcoding_PSP.ini", "--help", true},
        {"default_setting/Transcoding_iPod.ini", "-s -x", false},
        {"default_setting/Transcoding_iPod.ini", "-", false},
    };
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const Case &c : cases)
        jobs.push_back(
            queue(w, input, templatesOf(c.preset, 1), [&](CConvSetting &job) { job.InputTitle = c.title; }));
    runQueue(w);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].title);
        const CConvSetting &job = *jobs[n];
        ASSERT_EQ(job.ErrNum, 0) << job.ErrStr << "\n" << finishedOf(jobs[n]).log;
        const fs::path out = job.OutputRealFile;
        ASSERT_TRUE(fs::exists(out));
        if (cases[n].psp) {
            const std::string printed =
                run({std::string(VIDMORI_APP_DIR) + "/cores/tagwright", "-p", out.string()});
            EXPECT_EQ(printed, cases[n].title + "\n");
        } else {
            EXPECT_EQ(probe(out).tags["title"], cases[n].title);
        }
    }
}

} // namespace
} // namespace runtest
