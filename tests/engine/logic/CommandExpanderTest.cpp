/*
 * Checks how a job's command templates become argument lists, shown lines and output names, and
 * how finished files get from private staging folders to their final places. The fixture builds a
 * small package and a media folder under a temporary root and holds one expander with a clock the
 * tests control. A test expands a job first and then reads the expander's cache and output stage,
 * which belong to the job expanded last. Download tests go on to place or discard the stage that
 * came with the command. The tests at the end need no fixture and check runner choice, name
 * fitting and name reservations as plain functions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "EngineTestSupport.h"
#include "engine/logic/CommandExpander.h"
#include "engine/logic/DownloadStage.h"
#include "engine/logic/OutputNaming.h"
#include "engine/logic/OutputStage.h"
#include "platform/framework/Date.h"
#include "platform/framework/FileIdentity.h"
#include "settings/CConvSetting.h"
#include "tests/support/OtherUser.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using engine::CommandExpander;
using engine::CommandRunner;
using enginetest::writeFile;

// The package's ffmpeg writing 3GPP beside the input (with "\" separators as templates have them).
const std::string kFF = R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -f 3gp "<%OutputFile%>.3gp"")";

// Both the expander and the job are members, so a test can expand the same job again and see what
// carries over. The helpers replace the job on each call but keep the expander with its
// environment and cache.
class Expansion : public enginetest::TempHome {
protected:
    // The base set-up has to run first, because the paths below hang from root. The package's
    // ffmpeg must exist as a file: a line whose ffmpeg is gone is refused, and most tests here
    // need a runnable line.
    void SetUp() override {
        TempHome::SetUp();
        app = root / "Clipmori";
        writeFile(app / "cores/ffmpeg", "x");
        media = root / "m";
        ex.env.appPath = app.string();
        ex.env.tempFolderPath = (root / "work").string();
        // The clock reads the member at each call, so a test that changes now afterwards is seen
        // by the expander without setting the clock again.
        ex.env.clock = [this] { return now; };
    }

    // With the default type 0 the output goes beside the input; the tests pass type 1 together
    // with outputFolder to choose a folder. The job starts fresh, so a test that needs a title or
    // tags fills in job itself and calls SetCmdArg directly.
    CommandExpander::Result expand(const std::vector<std::string> &templates, const fs::path &input,
                                   std::int32_t type = 0, const std::string &outputFolder = {}) {
        job = CConvSetting();
        job.Command = templates;
        job.OutputType = type;
        job.OutputFile = outputFolder;
        // A missing input would end the expansion with ErrInputMissing, so one is made. A file
        // that is already there keeps its content.
        if (!fs::exists(input))
            writeFile(input, "x");
        return ex.SetCmdArg(job, fw::FolderItem::FromPath(input.string()));
    }
    // The one command of a one-template job.
    engine::ExpandedCommand expandOne(const std::string &tpl, const fs::path &input) {
        auto r = expand({tpl}, input);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.commands.size(), 1u);
        // An empty result gives a default command, so the caller's own checks fail instead of
        // front() being called on an empty vector.
        return r.commands.empty() ? engine::ExpandedCommand() : r.commands.front();
    }

    // Where the job's lines make the output named name: the output's private folder.
    std::string staged(const std::string &name) const {
        // Without a stage the answer is an empty string, which then fails the comparison with the
        // expected argument.
        const auto stage = ex.OutputStageOfJob();
        return stage ? stage->Folder().Child(name).POSIXPath() : std::string();
    }

    // The one line of a job whose download, named by tpl, goes to save: the
    // dialog's placeholder written there first, as the dialog writes it.
    std::shared_ptr<engine::DownloadStage>
    stageDownload(const std::string &tpl, const fs::path &save,
                  std::optional<fw::FileIdentity> *placeholder = nullptr) {
        // The folder must be there before the placeholder can be written into it.
        fs::create_directories(save.parent_path());
        const fw::NewFile written = fw::WriteNewFile(save.string(), tpl);
        // EXPECT with an early return is used because the ASSERT macros only work in functions
        // that return void.
        EXPECT_TRUE(written.identity);
        if (!written.identity)
            return nullptr;
        if (placeholder)
            *placeholder = written.identity;
        job = CConvSetting();
        job.Command = {tpl};
        // The job records which file the placeholder is as well as the text written into it. Both
        // count later, when the stage decides whether the save name may be replaced.
        job.mPlaceholder = DownloadPlaceholder{*written.identity, tpl};
        auto result = ex.SetCmdArg(job, fw::FolderItem::FromPath(save.string()));
        EXPECT_EQ(result.commands.size(), 1u);
        // The stage is shared, so it stays usable for the caller after the result and its command
        // are gone.
        return result.commands.empty() ? nullptr : result.commands.front().download;
    }

    fs::path app, media;
    // A fixed local time makes names predictable: the 17th at 09:08:07 gives the temporary name
    // 17090807, and the random numbers are the last digits of this total of seconds.
    double now = fw::Date::FromFields(2024, 5, 17, 9, 8, 7).TotalSeconds();
    CommandExpander ex;
    CConvSetting job;
};

// The plain name is tried first, then _00, _01 and so on. With movie.3gp and _00 to _09 present,
// the next name is movie_10.3gp.
TEST_F(Expansion, OutputBesideTheInputTakesTheFirstFreeName) {
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "movie.3gp"},
        {{"movie.3gp"}, "movie_00.3gp"},
        {{"movie.3gp", "movie_00.3gp"}, "movie_01.3gp"},
        {{"movie.3gp", "movie_00.3gp", "movie_01.3gp", "movie_02.3gp", "movie_03.3gp", "movie_04.3gp",
          "movie_05.3gp", "movie_06.3gp", "movie_07.3gp", "movie_08.3gp", "movie_09.3gp"},
         "movie_10.3gp"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets its own numbered folder, so the files of one case cannot take names from
        // the next.
        const fs::path dir = media / std::to_string(n++);
        for (const auto &e : c.existing)
            writeFile(dir / e, "x");
        const auto cmd = expandOne(kFF, dir / "movie.mov");
        ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
        EXPECT_EQ(cmd.runner, CommandRunner::FFmpeg);
        // The backslashes of the template's program path have become slashes, and the quotes are
        // gone. The last argument lies in the job's private folder, not beside the input.
        const std::vector<std::string> argv = {(app / "cores/ffmpeg").string(),
                                               "-i",
                                               (dir / "movie.mov").string(),
                                               "-f",
                                               "3gp",
                                               staged(c.expected)};
        EXPECT_EQ(cmd.argv, argv);
        // The shown line keeps the template's quoting: paths that were quoted there are quoted
        // here, while -f 3gp stays bare.
        EXPECT_EQ(cmd.displayText, "\"" + argv[0] + "\" -i \"" + argv[2] + "\" -f 3gp \"" + argv[5] + "\"");
        EXPECT_EQ(cmd.templateText, kFF);
        ASSERT_TRUE(ex.cache.OutputRealFi);
        // The cache names the final place, while the argument names the staged file. OutputFile
        // holds the same path without the extension.
        EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (dir / c.expected).string());
        EXPECT_EQ(ex.cache.OutputFile + ".3gp", (dir / c.expected).string());
    }
}

// A chosen folder must exist; only a last part with a random number names the
// file itself (its folders are made). A missing folder refuses the job with
// 113 before anything is made.
TEST_F(Expansion, ChosenOutputFolderOrNamedOutputFile) {
    fs::create_directories(root / "out");
    writeFile(root / "plain", "a file, not a folder");
    // The random numbers come from the clock's whole seconds, so the expected file name can be
    // worked out from the last three digits.
    const std::string digits = std::to_string(static_cast<long long>(now));
    struct Case {
        std::string outputFolder;
        std::optional<fs::path> expected; // none: refused as a missing folder
    };
    // A trailing slash makes no difference. SD/PRL001 does not exist beforehand but is made,
    // because the last part carries a random number and so names the file. A plain file in the
    // folder's place is refused like a missing folder.
    const std::vector<Case> cases = {
        {(root / "out").string(), root / "out/movie.3gp"},
        {(root / "out/").string(), root / "out/movie.3gp"},
        {(root / "SD/PRL001/MOL<%RandomNumber3%>").string(),
         root / ("SD/PRL001/MOL" + digits.substr(digits.size() - 3) + ".3gp")},
        {(root / "NoSuchDir").string(), std::nullopt},
        {(root / "a/b/NoSuchDir").string(), std::nullopt},
        {(root / "plain").string(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outputFolder);
        auto r = expand({kFF}, media / "movie.mov", 1, c.outputFolder);
        if (!c.expected) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->number, engine::ErrOutputFolderMissing);
            EXPECT_TRUE(r.commands.empty());
            // A refused job leaves no output in the cache that a later step could take for its
            // own.
            EXPECT_FALSE(ex.cache.OutputRealFi);
            EXPECT_FALSE(fs::exists(root / "a")) << "no folder is made for a refused job";
            continue;
        }
        ASSERT_FALSE(r.error);
        ASSERT_EQ(r.commands.size(), 1u);
        // The name is the same in both places; only the folder differs between the staged file and
        // the final one.
        EXPECT_EQ(r.commands[0].argv.back(), staged(c.expected->filename().string()));
        EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), c.expected->string());
        EXPECT_TRUE(fs::is_directory(c.expected->parent_path()));
    }
}

// An option whose value is empty disappears together with its quotes, so no bare -album is left to
// swallow the next argument. In the shown line the artist's option is written as -author, which is
// why a template with both -artist and -author shows it twice.
TEST_F(Expansion, TagOptionsFollowTheirValues) {
    const std::string tags =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -album "<%Album%>" -artist "<%Artist%>" -author "<%Author%>" -year "<%Year%>" -track "<%Track%>" -genre "<%Genre%>" -f ipod "<%OutputFile%>.m4a"")";
    struct Case {
        std::string album, artist, year, track, trackCount, genre;
        std::string options; // what stands between the input and "-f ipod"
    };
    // In the shown line a quote or a dollar sign in a value gets a backslash. Track 3 with a count
    // of 12 becomes 3/12, but a track that already reads 3/9 keeps its own count.
    const std::vector<Case> cases = {
        {"", "", "", "", "", "", ""},
        {"X", "", "", "", "", "", " -album \"X\""},
        {"X", "Y", "2008", "7", "", "",
         " -album \"X\" -author \"Y\" -author \"Y\" -year \"2008\" -track \"7\""},
        {"", "A \"B\"", "", "", "", "", " -author \"A \\\"B\\\"\" -author \"A \\\"B\\\"\""},
        // The count of tracks goes with the track number, never alone.
        {"", "", "", "3", "12", "J-Pop $x", " -track \"3/12\" -genre \"J-Pop \\$x\""},
        {"", "", "", "", "12", "", ""},
        {"", "", "", "3/9", "12", "", " -track \"3/9\""},
    };
    for (const auto &c : cases) {
        // A fresh job for each case keeps the tags of the case before from showing up in this one.
        job = CConvSetting();
        job.Command = {tags};
        job.mAlbum = c.album;
        job.mArtist = c.artist;
        job.mYear = c.year;
        job.mTrackNumber = c.track;
        job.mTrackCount = c.trackCount;
        job.mGenre = c.genre;
        writeFile(media / "song.wav", "x");
        auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "song.wav").string()));
        ASSERT_EQ(r.commands.size(), 1u);
        const std::string in = (media / "song.wav").string();
        EXPECT_EQ(r.commands[0].displayText, "\"" + (app / "cores/ffmpeg").string() + "\" -i \"" + in + "\"" +
                                                 c.options + " -f ipod \"" + staged("song.m4a") + "\"")
            << c.album << "/" << c.artist;
    }
    // The current ffmpeg gets the tags as metadata options.
    job.Command = {tags};
    // The job still holds the last case's values, so the tags looked for below are set anew. The
    // arguments carry name=value pairs, unlike the shown line checked above, which keeps the
    // template's option names.
    job.mAlbum = "X";
    job.mArtist = "Y";
    job.mTrackNumber = "3";
    job.mTrackCount = "12";
    job.mGenre = "Rock";
    auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "song.wav").string()));
    const auto &argv = r.commands.at(0).argv;
    for (const char *option : {"album=X", "artist=Y", "track=3/12", "genre=Rock"})
        EXPECT_NE(std::find(argv.begin(), argv.end(), option), argv.end()) << option;

    // A placeholder outside its option form stays as written.
    const auto bare =
        expandOne(R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -metadata "album=<%Album%>" x")",
                  media / "song.wav");
    // Index 4 follows the program, -i, the input and -metadata. The text survives although the job
    // has no album, because only the -album form is looked at.
    EXPECT_EQ(bare.argv.at(4), "album=<%Album%>");
}

// The title defaults to the input's name without its last extension, so clip.mp4.mp4 gives
// clip.mp4.
TEST_F(Expansion, TitleAndNamesComeFromTheInput) {
    const std::string tpl =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -metadata title="<%Title%>" -f 3gp "<%OutputFile%>.3gp"")";
    struct Case {
        std::string input, title, expectedTitle, expectedOutput;
    };
    // The third case holds a placeholder inside a title: inserted values are not expanded again,
    // so it reaches the argument letter for letter.
    const std::vector<Case> cases = {
        {"movie.mov", "", "movie", "movie.3gp"},
        {"clip.mp4.mp4", "", "clip.mp4", "clip.mp4.3gp"},
        {"Clip.MOV", "My <%OutputFile%> $x", "My <%OutputFile%> $x", "Clip.3gp"},
        {"noext", "", "noext", "noext.3gp"},
    };
    for (const auto &c : cases) {
        job = CConvSetting();
        job.Command = {tpl};
        job.InputTitle = c.title;
        const fs::path in = media / "t" / c.input;
        writeFile(in, "x");
        auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath(in.string()));
        ASSERT_EQ(r.commands.size(), 1u);
        const auto &argv = r.commands[0].argv;
        // The program, -i, the input and -metadata come before it, so the title is argument 4,
        // with its quotes taken off and joined to title=.
        EXPECT_EQ(argv.at(4), "title=" + c.expectedTitle) << c.input;
        EXPECT_EQ(argv.back(), staged(c.expectedOutput));
        EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (media / "t" / c.expectedOutput).string());
        fs::remove(in);
    }
}

// When the tool is present and the first ffmpeg template writes the PSP format, one more line is
// added at the end to work on the finished output.
TEST_F(Expansion, TitleToolRunsLastForPspOutput) {
    const std::string psp =
        R"(""<%AppPath%>\cores\ffmpeg" -y -i "<%InputFile%>" -f PSP "<%TemporaryFile%>.MP4"")";
    const std::string plain =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -f mp4 "<%TemporaryFile%>.MP4"")";
    const std::string atom =
        R"(""<%AppPath%>\cores\RADEVuzavur" "<%TemporaryFile%>.MP4" "<%OutputFile%>.MP4" "RADEVuzavur_PSP.ini" "<%Title%>"")";
    struct Case {
        bool toolInstalled;
        std::vector<std::string> templates;
        bool added;
    };
    const std::vector<Case> cases = {
        {true, {psp, atom}, true},
        {false, {psp, atom}, false},
        {true, {plain, psp, atom}, false}, // only the first ffmpeg template counts
    };
    // The tool's file exists in all the cases; the flag in the environment decides, as the second
    // case shows by getting no extra line.
    writeFile(app / "cores/tagwright", "x");
    for (const auto &c : cases) {
        ex.env.titleToolPresent = c.toolInstalled;
        auto r = expand(c.templates, media / "movie.mov");
        ASSERT_EQ(r.commands.size(), c.templates.size() + (c.added ? 1 : 0));
        if (!c.added)
            continue;
        const auto &last = r.commands.back();
        EXPECT_EQ(last.templateText, CommandExpander::kTitleToolTemplate);
        EXPECT_EQ(last.runner, CommandRunner::Shell);
        // The tool gets the staged output, not the final path, so it does its work before the file
        // is moved into place.
        EXPECT_EQ(last.argv,
                  (std::vector<std::string>{(app / "cores/tagwright").string(), "-f", staged("movie.MP4")}));
        // Running the same job again does not add a second line.
        auto again = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "movie.mov").string()));
        // Two templates give three commands on the first run and on the second.
        EXPECT_EQ(again.commands.size(), c.templates.size() + 1);
    }
    // Unlike the expansion, which goes by the flag, this function looks in the given package
    // folder, where the file was written above.
    EXPECT_TRUE(engine::TitleToolInstalled(app.string()));
    EXPECT_FALSE(engine::TitleToolInstalled((root / "nothing").string()));
}

// Two lines of a job work together through a temporary file, so they must agree on its name. The
// name, the random number and the private folder are therefore settled once for the job.
TEST_F(Expansion, JobValuesAreTakenOncePerJob) {
    const std::string a =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" "<%TemporaryFile%>.MP4" "<%RandomNumber3%>" "<%TimeStamp%>"")";
    const std::string b =
        R"(""<%AppPath%>\cores\ffmpeg" "<%TemporaryFile%>.aac" "<%RandomNumber3%>" "<%RandomNumber8%>"")";
    auto r = expand({a, b}, media / "movie.mov");
    ASSERT_EQ(r.commands.size(), 2u);
    const std::string digits = std::to_string(static_cast<long long>(now));
    // The temporary file lies in the job's private folder in the work folder.
    const fs::path folder = fs::path(r.commands[0].argv.at(3)).parent_path();
    // The private folder is a direct child of the work folder and may be entered by its owner
    // alone.
    EXPECT_EQ(folder.parent_path(), root / "work");
    EXPECT_EQ(folder.filename().string().rfind("output-", 0), 0u) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Day, hour, minute and second make up the name; the lines add their own suffixes, .MP4 and
    // .aac, to this one stem.
    const std::string temp = (folder / "17090807").string();
    EXPECT_EQ(
        r.commands[0].argv,
        (std::vector<std::string>{(app / "cores/ffmpeg").string(), "-i", (media / "movie.mov").string(),
                                  temp + ".MP4", digits.substr(digits.size() - 3), "2024-05-17 09:08:07"}));
    EXPECT_EQ(r.commands[1].argv.at(1), temp + ".aac");
    EXPECT_EQ(r.commands[1].argv.at(2), digits.substr(digits.size() - 3));
    // The longer random number ends in the same digits as the shorter one, since both are cut from
    // the end of one number.
    EXPECT_EQ(r.commands[1].argv.at(3), digits.substr(digits.size() - 8));
    EXPECT_EQ(ex.SettledTempFolderPath(), (root / "work").string());
    // A file is put into the folder first, so the release has to remove a folder that is not
    // empty.
    writeFile(temp + ".MP4", "x");
    ex.ReleaseOutputStage();
    EXPECT_FALSE(fs::exists(folder)) << "the job's temporary files go with its folder";

    // With a clock that moves on at every reading, the second line still gets the first line's values.
    ex.env.clock = [this] { return now += 61; };
    r = expand({a, b}, media / "movie.mov");
    ASSERT_EQ(r.commands.size(), 2u);
    // Taking off the four characters of .MP4 leaves the stem, which the second line must share.
    EXPECT_EQ(r.commands[1].argv.at(1),
              r.commands[0].argv.at(3).substr(0, r.commands[0].argv.at(3).size() - 4) + ".aac");
    EXPECT_EQ(r.commands[1].argv.at(2), r.commands[0].argv.at(4));
}

// Every file of a job lies in its private folder in a work folder no other
// user can change: a folder of another user, or one others may write to,
// gives way to the default (the log is told why, once); a shared sticky one
// is used through the user's own folder inside it.
TEST_F(Expansion, TheJobsFilesLieInItsPrivateFolderInATrustedWorkFolder) {
    const std::string line =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" "<%TemporaryFile%>.mp4" -f ipod "<%OutputFile%>.m4a"")";
    const std::string own = "vidmori-" + std::to_string(::geteuid());
    // The root is resolved first, because the paths are compared as text and the temporary folder
    // may itself be reached through a link.
    const fs::path top = fs::canonical(root);
    const fs::path fallback = top / "home/Documents/Clipmori/Temporary";
    struct Case {
        const char *what;
        mode_t mode;
        uid_t owner;
        fs::path work; // the work folder the job's folder lies in, below top
        bool refused;
    };
    // Mode 0777 is refused even for the user's own folder. With the sticky bit, 01777, others
    // cannot remove or rename the user's entries, so the folder is used, one level deeper, through
    // a folder named after the user's id.
    const std::vector<Case> cases = {
        {"own folder", 0700, ::geteuid(), "named", false},
        {"another user's folder", 0777, vmtest::kOtherUser, fallback.lexically_relative(top), true},
        {"own folder others may write", 0777, ::geteuid(), fallback.lexically_relative(top), true},
        {"shared sticky folder", 01777, ::geteuid(), fs::path("named") / own, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path named = top / "named";
        fs::remove_all(named);
        vmtest::MakeFolderOf(named, c.mode, c.owner);
        // The expander remembers that it has told its note, so each case needs a new one. That
        // also drops the environment from SetUp, which is filled in again here.
        ex = CommandExpander();
        ex.env.appPath = app.string();
        ex.env.clock = [this] { return now; };
        ex.env.tempFolderPath = named.string();
        // The second run shows what is remembered: the folder is chosen the same way, but the note
        // does not come again.
        for (int run = 0; run < 2; ++run) {
            const auto cmd = expandOne(line, media / "movie.mov");
            ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
            const fs::path folder = fs::path(cmd.argv.at(3)).parent_path();
            EXPECT_EQ(folder.parent_path(), top / c.work);
            EXPECT_EQ(fs::path(cmd.argv.back()).parent_path(), folder) << "the output beside it";
            EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
            // Giving way to the default does not alter the setting: the settled path is still the
            // named folder, even when the files went elsewhere.
            EXPECT_EQ(ex.SettledTempFolderPath(), named.string()) << "the user's choice stays";
            const auto note = ex.TakeWorkFolderNote();
            // Taking the note is tried on both runs. It must be there only for a refused folder
            // and only the first time.
            EXPECT_EQ(note.has_value(), c.refused && run == 0) << "told once";
            if (note) {
                EXPECT_NE(note->find(named.string()), std::string::npos) << *note;
            }
            if (c.refused) {
                EXPECT_TRUE(fs::is_empty(named)) << "nothing is made in the folder refused";
            }
        }
        ex.ReleaseOutputStage();
    }
}

// The temporary file and the output share the job's folder: the output never
// takes the temporary file's name (it would carry the temporary file along
// when it is moved into place).
TEST_F(Expansion, TheOutputNeverTakesTheTemporaryFilesName) {
    // Both names end in .m4a, so an input called 17090807 would lead to the same file twice unless
    // the output moves to another name.
    const std::string line =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" "<%TemporaryFile%>.m4a" "<%OutputFile%>.m4a"")";
    // An input named like the temporary file the clock gives (day, hour, minute, second).
    const auto cmd = expandOne(line, media / "17090807.mov");
    ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
    const fs::path temporary = cmd.argv.at(3);
    const fs::path output = cmd.argv.at(4);
    EXPECT_EQ(temporary.filename(), "17090807.m4a");
    EXPECT_EQ(output.parent_path(), temporary.parent_path());
    EXPECT_NE(output.filename(), temporary.filename());
    // Both files are really written, since placing the stage moves along what was made under the
    // output's name. The temporary file has to stay behind.
    writeFile(temporary, "temporary");
    writeFile(output, "output");
    const auto placed = ex.OutputStageOfJob()->Place();
    ASSERT_TRUE(placed.file) << placed.error;
    EXPECT_EQ(enginetest::readFile(placed.file->POSIXPath()), "output");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(media))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"17090807.mov", placed.file->Name()}));
}

// The second case needs a real ffmpeg at /usr/bin/ffmpeg on the machine: a missing one would be
// refused, and a link would be shown as the path it leads to.
TEST_F(Expansion, OtherFFmpegFromThePreferences) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, (app / "cores/ffmpeg").string()},
        {std::string("/usr/bin/ffmpeg"), "/usr/bin/ffmpeg"},
    };
    for (const auto &[other, program] : cases) {
        ex.env.otherFFmpeg = other;
        const auto cmd = expandOne(kFF, media / "movie.mov");
        EXPECT_EQ(cmd.argv.front(), program);
        EXPECT_EQ(ex.UseFFmpegPath, program);
        EXPECT_EQ(cmd.runner, CommandRunner::FFmpeg);
    }
}

// The ffmpeg a line names is judged each time the line is expanded, a job's
// re-expansions included: the line runs and shows the path it resolves to,
// and one that another user could change is refused with the reason.
TEST_F(Expansion, EachExpansionNamesTheFFmpegItJudged) {
    const fs::path real = root / "bin" / "ffmpeg-5";
    const fs::path newer = root / "bin" / "ffmpeg-6";
    const fs::path open = root / "bin" / "ffmpeg-open";
    for (const fs::path &p : {real, newer, open})
        writeFile(p, "x");
    // The permissions are opened to all after writing, which makes this the one program that other
    // users could change.
    fs::permissions(open, fs::perms::all);
    const fs::path link = root / "links" / "ffmpeg";
    const fs::path theirs = root / "links" / "their-ffmpeg";
    fs::create_directories(link.parent_path());
    // The link belongs to another user while its target is the user's own file, so a refusal can
    // only come from the link.
    vmtest::MakeLinkOf(real, theirs, vmtest::kOtherUser);
    // The old entry is removed first, because create_symlink fails when the name exists.
    const auto pointLink = [&](const fs::path &at, const fs::path &target) {
        fs::remove(at);
        fs::create_symlink(target, at);
    };
    const std::string appFFmpeg = (app / "cores/ffmpeg").string();
    // The text leaves its last bracket open: why begins with the path at fault and closes the
    // bracket itself. The first path is the one named, the second the one that was found wanting,
    // and they differ when a link leads elsewhere.
    const auto refusal = [](const std::string &program, const std::string &why) {
        return "ffmpeg「" + program + "」は実行しません：「" + why;
    };

    struct Case {
        const char *what;
        std::function<void()> make;
        std::optional<std::string> other; // the ffmpeg the preferences chose
        std::string runs;                 // the program that runs; empty when refused
        std::string refusal;
    };
    // The cases run in order on the same files. The first turns the package's ffmpeg into a link
    // and the last removes it, so what follows the loop has to use the chosen link.
    const Case cases[] = {
        {"the package's own, a link of the user's", [&] { pointLink(app / "cores/ffmpeg", real); },
         std::nullopt, real.string(), ""},
        {"chosen, a link of the user's", [&] { pointLink(link, real); }, link.string(), real.string(), ""},
        {"chosen, a link to a program others may write", [&] { pointLink(link, open); }, link.string(), "",
         refusal(link.string(), open.string() + "」は他のユーザーも書き込めます")},
        {"chosen, another user's link", [] {}, theirs.string(), "",
         refusal(theirs.string(), theirs.string() + "」は他のユーザーのものです")},
        {"the package's own, gone", [&] { fs::remove(app / "cores/ffmpeg"); }, std::nullopt, "",
         refusal(appFFmpeg, appFFmpeg + "」がありません")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        ex.env.otherFFmpeg = c.other;
        const auto cmd = expandOne(kFF, media / "movie.mov");
        if (c.runs.empty()) {
            // A refused line carries only its reason: there are no arguments to run and nothing to
            // show.
            EXPECT_FALSE(cmd.Runnable());
            EXPECT_TRUE(cmd.argv.empty());
            EXPECT_EQ(cmd.refusal, c.refusal);
            EXPECT_EQ(cmd.displayText, "");
            continue;
        }
        ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
        EXPECT_EQ(cmd.argv.front(), c.runs);
        // The line shows the program the link resolves to, not the link, so it names what will
        // run.
        EXPECT_EQ(cmd.displayText.rfind("\"" + c.runs + "\" -i ", 0), 0u) << cmd.displayText;
        EXPECT_EQ(ex.UseFFmpegPath, c.runs);
        EXPECT_EQ(cmd.runner, CommandRunner::FFmpeg);
    }

    // Re-expanded within one job (as after a download that landed at another
    // name), the line takes what the link leads to then.
    ex.env.otherFFmpeg = link.string();
    pointLink(link, real);
    auto r = expand({kFF}, media / "movie.mov");
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].argv.front(), real.string());
    pointLink(link, newer);
    // ExpandTemplate expands one line again for the job already set up, without a new SetCmdArg.
    // The link now leads to ffmpeg-6, so a path kept from the first expansion would be wrong.
    auto again = ex.ExpandTemplate(kFF, job);
    EXPECT_EQ(again.argv.front(), newer.string());
    EXPECT_EQ(again.displayText.rfind("\"" + newer.string() + "\"", 0), 0u) << again.displayText;
    // The same link can turn from accepted to refused between two expansions of a job.
    pointLink(link, open);
    again = ex.ExpandTemplate(kFF, job);
    EXPECT_FALSE(again.Runnable());
    EXPECT_EQ(again.refusal, refusal(link.string(), open.string() + "」は他のユーザーも書き込めます"));
}

// The template is split into arguments with the values kept whole, so quotes, spaces, semicolons
// or a line break inside a name cannot start a new argument.
TEST_F(Expansion, OddFileNamesStayOneArgument) {
    const std::vector<std::string> names = {
        "a\"b.mov",      "dollar$HOME.mov",    "back`id`quote.mov", "semi;colon.mov",  "two words.mov",
        "new\nline.mov", "日本語の表ソ能.mov", "it's.mov",          "back\\slash.mov",
    };
    for (const auto &name : names) {
        const fs::path in = media / "odd" / name;
        const auto cmd = expandOne(kFF, in);
        ASSERT_TRUE(cmd.Runnable()) << name << ": " << cmd.refusal;
        // The program, -i, the input, -f, 3gp and the output make six; a name that split would
        // raise the count.
        ASSERT_EQ(cmd.argv.size(), 6u) << name;
        EXPECT_EQ(cmd.argv[2], in.string());
        // The last four characters are .mov, so the rest is the stem the output takes over.
        const std::string output = name.substr(0, name.size() - 4) + ".3gp";
        EXPECT_EQ(cmd.argv[5], staged(output));
        EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (media / "odd" / output).string());
        fs::remove(in);
    }
    // The shown line escapes what a shell would read in double quotes.
    const auto cmd = expandOne(kFF, media / "odd" / "a\"b$c.mov");
    // Only the shown line has these backslashes; the argument itself holds the name as it is on
    // disk.
    EXPECT_NE(cmd.displayText.find("a\\\"b\\$c.mov"), std::string::npos) << cmd.displayText;
}

// There is no shell behind these lines, so a pipe or a second command cannot be carried out and
// the line is refused as a whole. An empty line is refused too.
TEST_F(Expansion, LinesThatCannotRunAreRefused) {
    const std::vector<std::string> refused = {
        "\"",
        "\"\"",
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -f 3gp - | tee "<%OutputFile%>.3gp"")",
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" "<%OutputFile%>.3gp"; rm x")",
        R"(""<%AppPath%>\cores\ffmpeg" -i "$(cat x)"
        "<%OutputFile%>.3gp"
        ")",
        // A NUL byte would cut its argument short of what the list shows.
        "\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -metadata title=\"a\0-y\" x.3gp\""s,
        // Longer than any argument the system passes on.
        "\"\"<%AppPath%>\\cores\\ffmpeg\" -metadata title=\"" + std::string(200000, 'x') + "\" x.3gp\"",
    };
    for (const auto &t : refused) {
        const auto cmd = expandOne(t, media / "movie.mov");
        // Only the first 100 characters go into a failure message, since one template is over
        // 200000 long.
        EXPECT_FALSE(cmd.Runnable()) << t.substr(0, 100);
        EXPECT_TRUE(cmd.argv.empty());
        EXPECT_EQ(cmd.refusal.rfind("refused: ", 0), 0u) << cmd.refusal;
        // The texts kept for a refused line stay within a bound of their own, as they still go
        // along with the command.
        EXPECT_LE(cmd.templateText.size() + cmd.displayText.size(), 2 * engine::kMaxCommandLineBytes);
    }
    // Values from outside are held to the same: a title with a NUL byte, or a
    // title that makes the line too long.
    const std::string kTitled =
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -metadata title="<%Title%>" "<%OutputFile%>.3gp"")";
    // The s suffix keeps the bytes after the NUL; a plain literal would end there and the case
    // would test just the letter a. The second title alone fills the whole limit, so any line
    // around it is too long.
    for (const std::string &title : {"a\0b"s, std::string(engine::kMaxCommandLineBytes, 't')}) {
        job = CConvSetting();
        job.InputTitle = title;
        job.Command = {kTitled};
        writeFile(media / "movie.mov", "x");
        const auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "movie.mov").string()));
        ASSERT_EQ(r.commands.size(), 1u);
        EXPECT_FALSE(r.commands[0].Runnable());
        EXPECT_EQ(r.commands[0].refusal.rfind("refused: ", 0), 0u) << r.commands[0].refusal;
        // The line shown for a refused title is cut short, although the title is as long as the
        // limit.
        EXPECT_LT(r.commands[0].displayText.size(), 1000u);
    }
}

TEST_F(Expansion, MissingInputExpandsNothing) {
    // A successful job comes first, so that the cache holds an output which the failing job must
    // clear.
    expandOne(kFF, media / "movie.mov");
    ASSERT_TRUE(ex.cache.OutputRealFi);
    job.Command = {kFF};
    auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "gone.mov").string()));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->number, engine::ErrInputMissing);
    EXPECT_TRUE(r.commands.empty());
    EXPECT_FALSE(ex.cache.OutputRealFi); // the previous job's output is not this job's
    // No input at all gives the same error as a path where nothing lies.
    r = ex.SetCmdArg(job, std::nullopt);
    EXPECT_EQ(r.error->number, engine::ErrInputMissing);
}

// Lines for this tool show a value without escaping it, unlike ffmpeg lines, where a quote or a
// dollar sign gets a backslash.
TEST_F(Expansion, ToolLinesGetValuesAsTheyAre) {
    job = CConvSetting();
    job.InputTitle = "a \"b\" $c";
    job.Command = {
        R"(""<%AppPath%>\cores\RADEVuzavur" "<%TemporaryFile%>.MP4" "<%OutputFile%>.MP4" "RADEVuzavur_PSP.ini" "<%Title%>"")"};
    writeFile(media / "movie.mov", "x");
    auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((media / "movie.mov").string()));
    const auto &cmd = r.commands.at(0);
    EXPECT_EQ(cmd.runner, CommandRunner::AtomTool);
    EXPECT_EQ(cmd.argv.back(), "a \"b\" $c");
    EXPECT_NE(cmd.displayText.find(" \"a \"b\" $c\""), std::string::npos) << cmd.displayText;
    // Not one backslash may be left: the value gets none, and those in the program's path have
    // turned into slashes.
    EXPECT_EQ(cmd.displayText.find('\\'), std::string::npos);
}

// The placeholder stands for the output's folder and the template supplies the name itself. The
// job then takes over that name: the final path and the cached file name both say Renamed.
TEST_F(Expansion, OutputPathNamesTheOutput) {
    const auto cmd =
        expandOne(R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" "<%OutputPath%>Renamed.mp4"")",
                  media / "movie.mov");
    EXPECT_EQ(cmd.argv.back(), staged("Renamed.mp4"));
    EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (media / "Renamed.mp4").string());
    EXPECT_EQ(ex.cache.InputFileName, "Renamed");
}

// The base is 125 two-byte letters and one more byte, 251 in all, and .3gp makes it 255, the usual
// limit for a name. Adding _00 would make 258, so the base must shrink to 248 bytes: the a goes,
// then one whole é, leaving 124.
TEST_F(Expansion, LongNamesAreShortenedKeepingTheCounter) {
    std::string base;
    for (int i = 0; i < 125; ++i)
        base += "é";
    base += "a"; // 251 bytes
    // The plain name is taken beforehand, which forces the counter and with it the shortening.
    writeFile(media / "long" / (base + ".3gp"), "x");
    const auto cmd = expandOne(kFF, media / "long" / (base + ".mov"));
    std::string shortened;
    for (int i = 0; i < 124; ++i)
        shortened += "é";
    EXPECT_EQ(cmd.argv.back(), staged(shortened + "_00.3gp"));
    EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (media / "long" / (shortened + "_00.3gp")).string());
}

// The name chosen at expansion is only a plan. Place looks again when the job is done and moves on
// to the next free name if something has appeared there.
TEST_F(Expansion, TheOutputIsMadeInAPrivateFolderAndMovedIntoPlaceWithoutReplacingAnything) {
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> meanwhile; // done to the chosen name while the job runs
        std::string expected;                            // where the output lands
    };
    // The planted link leads to a file that does not exist. It still counts as taking the name, so
    // the output goes to movie_00.3gp. With _00 taken as well, it goes to movie_01.3gp.
    const std::vector<Case> cases = {
        {"name still free", [](const fs::path &) {}, "movie.3gp"},
        {"a file of the user appeared", [](const fs::path &p) { writeFile(p, "the user's"); },
         "movie_00.3gp"},
        {"a link was planted",
         [this](const fs::path &p) { fs::create_symlink(root / "victim" / "authorized_keys", p); },
         "movie_00.3gp"},
        {"both names taken",
         [](const fs::path &p) {
             writeFile(p, "the user's");
             writeFile(p.parent_path() / "movie_00.3gp", "the user's too");
         },
         "movie_01.3gp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(media);
        fs::remove_all(root / "victim");
        fs::create_directories(root / "victim");
        const auto cmd = expandOne(kFF, media / "movie.mov");
        ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
        auto stage = ex.OutputStageOfJob();
        ASSERT_TRUE(stage);
        // The output's folder: new, in the work folder, only the user may enter it.
        const fs::path folder = stage->Folder().POSIXPath();
        EXPECT_EQ(folder.parent_path(), root / "work");
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(cmd.argv.back(), (folder / "movie.3gp").string());

        const fs::path chosen = media / "movie.3gp";
        // This runs after the name was chosen and before Place, the span in which a real job would
        // be running.
        c.meanwhile(chosen);
        writeFile(folder / "movie.3gp", "the movie");
        writeFile(folder / "movie.jpg", "its picture"); // made under the output's name: follows it
        const auto placed = stage->Place();
        ASSERT_TRUE(placed.file) << placed.error;
        EXPECT_EQ(placed.file->POSIXPath(), (media / c.expected).string());
        EXPECT_EQ(enginetest::readFile(media / c.expected), "the movie");
        // The picture gets the stem the movie ended up with, so movie_00.3gp comes with
        // movie_00.jpg and the pair stays together.
        EXPECT_EQ(enginetest::readFile(media / (fs::path(c.expected).stem().string() + ".jpg")),
                  "its picture");
        if (c.expected != "movie.3gp") {
            EXPECT_TRUE(fs::is_symlink(chosen) || enginetest::readFile(chosen) == "the user's");
            // Landing at another name than the one announced is reported in one note.
            EXPECT_EQ(placed.notes.size(), 1u);
        }
        EXPECT_TRUE(fs::is_empty(root / "victim")) << "nothing is written through the link";
        // The test lets go of its own handle first, so that it does not hold on to the stage when
        // the expander releases it and the folder has to be gone.
        stage.reset();
        ex.ReleaseOutputStage();
        EXPECT_FALSE(fs::exists(folder));
    }
}

// The proxy password is taken out of the arguments, which other users can see in the process list,
// and handed to curl as a config line on standard input. That is what -K - reads. The added --fail
// makes curl report an HTTP error as a failure instead of saving the error page.
TEST_F(Expansion, CurlLinesFailOnErrorsAndKeepCredentialsPrivate) {
    const std::string tpl = R"("curl -U me:pw -x proxy:8080 -o "<%InputFile%>" 'http://h/ffmpeg/x.mp4'")";
    const fs::path target = media / "ffmpeg" / "x.mp4"; // a save path holding "ffmpeg" is still a curl line
    auto cmd = expandOne(tpl, target);
    ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
    EXPECT_EQ(cmd.runner, CommandRunner::Shell);
    ASSERT_TRUE(cmd.download);
    // The -o argument has changed from the save path to the stage's file, and the -U option with
    // its value is gone.
    EXPECT_EQ(cmd.argv, (std::vector<std::string>{"curl", "-K", "-", "--fail", "-x", "proxy:8080", "-o",
                                                  cmd.download->Path(), "http://h/ffmpeg/x.mp4"}));
    EXPECT_EQ(cmd.standardInput, "proxy-user = \"me:pw\"\n");
    EXPECT_EQ(cmd.displayText.find("pw"), std::string::npos) << cmd.displayText;
    EXPECT_EQ(cmd.templateText.find("me:pw"), std::string::npos);
    // The user name stays readable and only the password is masked, here pw as two asterisks.
    EXPECT_NE(cmd.displayText.find("-U me:**"), std::string::npos);
    // The whole temporary tree is searched, so credentials written to some helper file would be
    // found as well.
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            EXPECT_EQ(enginetest::readFile(e.path()).find("me:pw"), std::string::npos) << e.path();
        }
    }
    // A line that reads its own config from standard input cannot take the credentials.
    cmd = expandOne(R"("curl -K - -U me:pw -o "<%InputFile%>" 'http://h/x.mp4'")", target);
    // Standard input can carry only one config, and this line already claims it for its own.
    EXPECT_FALSE(cmd.Runnable());
    EXPECT_NE(cmd.refusal.find("standard input"), std::string::npos) << cmd.refusal;
}

// A download line writes into a private folder of the work folder. What it
// fetched replaces the dialog's placeholder only while the save name still
// holds that very file with what the dialog wrote, else it takes the next
// free name; a download that did not end well removes the placeholder only
// while it holds what was written.
TEST_F(Expansion, DownloadsAreStagedAndReplaceOnlyTheirOwnPlaceholder) {
    const std::string tpl = R"("curl --fail --globoff -o "<%InputFile%>" --url 'http://h/clip.mov'")";
    const fs::path save = media / "clip.mov";
    const fs::path victim = root / "victim" / "profile";
    // What must lie at the save name in the end. It is kept apart from the landing name because
    // the two differ whenever the download had to move aside.
    enum class Left { Nothing, Placeholder, Download, Link, Other, Written };
    struct Case {
        std::string what;
        bool fromJobFile; // no placeholder recorded: the line itself is what the dialog wrote
        std::function<void()> meanwhile;
        bool good; // the download ended well
        std::string landed;
        Left atName;
    };
    const auto plantLink = [&] {
        fs::remove(save);
        fs::create_symlink(victim, save);
    };
    // Equal bytes in a different file: the content alone would pass, so only the file's identity
    // can tell that it is not the placeholder.
    const auto plantOther = [&] {
        // The same bytes in another file, renamed over the placeholder.
        writeFile(media / "other", tpl);
        fs::rename(media / "other", save);
    };
    // Into the placeholder itself: the same file, the user's bytes.
    const auto writeInto = [&](std::ios::openmode mode, const std::string &bytes) {
        // The mode decides what happens to the old bytes: trunc drops them, app adds at the end,
        // and in overwrites from the start without emptying the file. In all three the file stays
        // the same one.
        return [&save, mode, bytes] { std::ofstream(save, std::ios::out | mode) << bytes; };
    };
    // Only the first character differs, so the length stays equal and a check of the size would
    // miss the change. The bytes themselves have to be compared.
    std::string sameSize = tpl;
    sameSize[0] = 'x';
    const std::vector<Case> cases = {
        {"placeholder still there", false, [] {}, true, "clip.mov", Left::Download},
        {"a link put on the name", false, plantLink, true, "clip_00.mov", Left::Link},
        {"another file put on the name", false, plantOther, true, "clip_00.mov", Left::Other},
        {"the name emptied", false, [&] { fs::remove(save); }, true, "clip.mov", Left::Download},
        {"other bytes written into the placeholder", false, writeInto(std::ios::trunc, "other"), true,
         "clip_00.mov", Left::Written},
        {"the placeholder's bytes changed in place", false, writeInto(std::ios::in, sameSize), true,
         "clip_00.mov", Left::Written},
        {"a byte added to the placeholder", false, writeInto(std::ios::app, "!"), true, "clip_00.mov",
         Left::Written},
        {"the placeholder emptied", false, writeInto(std::ios::trunc, ""), true, "clip_00.mov",
         Left::Written},
        {"failed", false, [] {}, false, "", Left::Nothing},
        {"failed, placeholder edited", false, [&] { std::ofstream(save, std::ios::app) << "!"; }, false, "",
         Left::Placeholder},
        {"failed, a link put on the name", false, plantLink, false, "", Left::Link},
        {"from a job file, failed", true, [] {}, false, "", Left::Nothing},
        {"from a job file, good", true, [] {}, true, "clip.mov", Left::Download},
        {"from a job file, written into", true, writeInto(std::ios::trunc, "other"), true, "clip_00.mov",
         Left::Written},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(media);
        fs::create_directories(media);
        writeFile(victim, "keep me");
        const fw::NewFile written = fw::WriteNewFile(save.string(), tpl);
        ASSERT_TRUE(written.identity);
        job = CConvSetting();
        job.Command = {tpl};
        // Without a recorded placeholder the template text is what the file at the save name is
        // compared with, as in a job read back from a file.
        if (!c.fromJobFile)
            job.mPlaceholder = DownloadPlaceholder{*written.identity, tpl};
        auto result = ex.SetCmdArg(job, fw::FolderItem::FromPath(save.string()));
        ASSERT_EQ(result.commands.size(), 1u);
        // The command is moved out so that cmd holds the stage. Emptying cmd further down must
        // then remove the private folder.
        engine::ExpandedCommand cmd = std::move(result.commands.front());
        ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
        ASSERT_TRUE(cmd.download);
        const fs::path staged = cmd.download->Path();
        EXPECT_EQ(staged.parent_path().parent_path(), root / "work");
        EXPECT_EQ(fs::status(staged.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
        // The template already has --fail, so it is not added a second time. There are no
        // credentials either, so -K - does not appear.
        EXPECT_EQ(cmd.argv, (std::vector<std::string>{"curl", "--fail", "--globoff", "-o", staged.string(),
                                                      "--url", "http://h/clip.mov"}));
        // The shown line names the place the user chose, while the arguments name the staged file.
        EXPECT_NE(cmd.displayText.find(save.string()), std::string::npos) << cmd.displayText;

        c.meanwhile();
        // The bytes are read after the change and before Place, so the Written cases can check
        // that they come through untouched.
        const std::string user = enginetest::readFile(save);
        if (c.good) {
            writeFile(staged, "fetched");
            const auto placed = cmd.download->Place();
            ASSERT_TRUE(placed.file) << placed.error;
            EXPECT_EQ(placed.file->POSIXPath(), (media / c.landed).string());
            EXPECT_EQ(enginetest::readFile(media / c.landed), "fetched");
            // No note is due when the download replaced its placeholder. One is given when it went
            // to another name, and also when the placeholder had vanished, though it then still
            // lands at clip.mov.
            EXPECT_EQ(placed.notes.size(), c.landed == "clip.mov" && c.what != "the name emptied" ? 0u : 1u);
        } else {
            cmd.download->Discard();
        }
        switch (c.atName) {
        case Left::Nothing:
            // symlink_status does not follow a link, so a link that leads nowhere would still
            // count as something left at the name.
            EXPECT_FALSE(fs::exists(fs::symlink_status(save)));
            break;
        case Left::Placeholder:
            EXPECT_EQ(enginetest::readFile(save), tpl + "!");
            break;
        case Left::Download:
            EXPECT_EQ(enginetest::readFile(save), "fetched");
            break;
        case Left::Link:
            EXPECT_TRUE(fs::is_symlink(save));
            break;
        case Left::Other:
            EXPECT_EQ(enginetest::readFile(save), tpl);
            break;
        case Left::Written:
            // Both the identity and the bytes must match: the file was neither replaced nor
            // written to. The last check makes sure that the case really changed the placeholder's
            // text.
            EXPECT_EQ(fw::RegularFileAt(save.string()), written.identity) << "the same file";
            EXPECT_EQ(enginetest::readFile(save), user) << "what the user wrote";
            EXPECT_NE(user, tpl);
            break;
        }
        EXPECT_EQ(enginetest::readFile(victim), "keep me") << "nothing is written through the link";
        cmd = engine::ExpandedCommand();
        EXPECT_FALSE(fs::exists(staged.parent_path()));
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(media))
            names.push_back(e.path().filename().string());
        // The save name and the landing name are the two allowed; a helper file left over from the
        // move would be a third.
        EXPECT_LE(names.size(), 2u) << "no stray file beside the save name";
    }
}

// The placeholder deleted and a new file made at its name, which the file
// system gave the freed inode: the same device and inode, the user's bytes.
// The new file keeps its name.
TEST_F(Expansion, ANewFileOnThePlaceholdersFreedInodeKeepsItsName) {
    const std::string tpl = R"("curl --fail --globoff -o "<%InputFile%>" --url 'http://h/clip.mov'")";
    const fs::path save = media / "clip.mov";
    std::optional<fw::FileIdentity> placeholder;
    const auto stage = stageDownload(tpl, save, &placeholder);
    ASSERT_TRUE(stage);

    fs::remove(save);
    bool reused = false;
    // The files are left in place while the loop runs, so each new one gets another inode until
    // the freed one comes up. A rename keeps the inode, so the match still holds at the save name.
    for (int i = 0; i < 64 && !reused; ++i) {
        const fs::path mine = media / ("mine" + std::to_string(i));
        writeFile(mine, "mine");
        if ((reused = fw::RegularFileAt(mine.string()) == placeholder))
            fs::rename(mine, save);
    }
    // The files that did not match are cleared away; only the one now at the save name matters.
    for (const auto &e : fs::directory_iterator(media))
        if (e.path() != save)
            fs::remove(e.path());
    if (!reused)
        GTEST_SKIP() << "this file system does not give a freed inode again";

    writeFile(stage->Path(), "fetched");
    const auto placed = stage->Place();
    ASSERT_TRUE(placed.file) << placed.error;
    // The identity equals the recorded one, so only the content, mine instead of the template,
    // shows that this is the user's file. The download therefore goes to clip_00.mov.
    EXPECT_EQ(placed.file->POSIXPath(), (media / "clip_00.mov").string());
    EXPECT_EQ(enginetest::readFile(media / "clip_00.mov"), "fetched");
    EXPECT_EQ(enginetest::readFile(save), "mine");
    EXPECT_EQ(placed.notes.size(), 1u);
}

// A work folder on another device than the save name: the download still
// replaces the placeholder in one rename within the save name's folder.
TEST_F(Expansion, ADownloadFromAnotherDeviceReplacesThePlaceholder) {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    // On a single device a plain rename from the work folder would do, and the test would show
    // nothing about crossing over.
    if (!fs::is_directory(shm, ec) || fw::DeviceOf(shm.string()) == fw::DeviceOf(root.string()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    vmtest::TempFolder work{"/dev/shm/vm-download"};
    ex.env.tempFolderPath = work.path();
    const std::string tpl = R"("curl -o "<%InputFile%>" 'http://h/clip.mov'")";
    const fs::path save = media / "clip.mov";
    const auto stage = stageDownload(tpl, save);
    ASSERT_TRUE(stage);
    EXPECT_EQ(fs::path(stage->Path()).parent_path().parent_path(), fs::path(work.path()));
    writeFile(stage->Path(), "fetched");
    const auto placed = stage->Place();
    ASSERT_TRUE(placed.file) << placed.error;
    EXPECT_EQ(placed.file->POSIXPath(), save.string());
    EXPECT_EQ(enginetest::readFile(save), "fetched");
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(media))
        names.push_back(e.path().filename().string());
    // A rename cannot cross devices, so the bytes have to reach this folder first. Nothing of that
    // step may remain beside the result.
    EXPECT_EQ(names, std::vector<std::string>{"clip.mov"});
}

// A download line shows its proxy password as asterisks; the job keeps the
// password in memory and it reaches curl only on its standard input,
// quoted so that no character of it can start another option there.
TEST_F(Expansion, ShownCredentialsAreReplacedInCurlsInputOnly) {
    const std::string tpl =
        R"("curl -U 'me:*****' -x 'proxy:8080' -o "<%InputFile%>" --url 'http://h/x.mp4'")";
    const fs::path target = media / "x.mp4";
    writeFile(target, "x");
    // The map leads from the credentials as shown in the line to the real ones. A new job is built
    // for each call, so the second call cannot find the first one's password.
    const auto expandWith = [&](const std::map<std::string, std::string> &credentials) {
        CConvSetting download;
        download.Command = {tpl};
        download.mCredentials = credentials;
        auto r = ex.SetCmdArg(download, fw::FolderItem::FromPath(target.string()));
        EXPECT_EQ(r.commands.size(), 1u);
        return r.commands.empty() ? engine::ExpandedCommand() : r.commands.front();
    };
    auto cmd = expandWith({{"me:*****", "me:p\"w\\\n-K x"}});
    ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;
    EXPECT_EQ(cmd.standardInput, "proxy-user = \"me:p\\\"w\\\\\\n-K x\"\n");
    for (const std::string &a : cmd.argv)
        EXPECT_EQ(a.find("p\"w"), std::string::npos) << a;
    EXPECT_EQ(cmd.displayText.find("p\"w"), std::string::npos);

    cmd = expandWith({}); // a job read back from a file: the line as shown
    EXPECT_EQ(cmd.standardInput, "proxy-user = \"me:*****\"\n");
}

// The last part of the program's path decides, without regard to case. A folder called ffmpeg-kit
// does not make a tool an ffmpeg, but a program equal to the ffmpeg in use counts as one whatever
// its name, as avconv does here.
TEST(CommandRunnerTest, ProgramDecidesTheRunner) {
    struct Case {
        std::string program, useFFmpeg;
        CommandRunner runner;
    };
    const std::vector<Case> cases = {
        {"/a/cores/ffmpeg", "", CommandRunner::FFmpeg},
        {"/usr/bin/FFmpeg", "", CommandRunner::FFmpeg},
        {"/usr/local/bin/avconv", "/usr/local/bin/avconv", CommandRunner::FFmpeg},
        {"/opt/ffmpeg-kit/Clipmori/cores/RADEVuzavur", "", CommandRunner::AtomTool},
        {"/a/cores/VI3ZARUzirezu", "", CommandRunner::QuickTimeTool},
        {"/a/cores/zadadevedez", "", CommandRunner::EsdsTool},
        {"/a/cores/VeziZevov", "", CommandRunner::VeziZevov},
        {"/opt/ffmpeg/cores/tagwright", "", CommandRunner::Shell},
        {"curl", "", CommandRunner::Shell},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine::ClassifyCommand({c.program, "x"}, c.useFFmpeg), c.runner) << c.program;
    // An empty argument list has no program to look at and falls back to the shell runner.
    EXPECT_EQ(engine::ClassifyCommand({}, ""), CommandRunner::Shell);
}

TEST(OutputNames, FitTheFileSystem) {
    // The flag asks for FAT rules. Slash and NUL are replaced without it too; the other characters
    // only with it, one underscore for each, so a question mark and a quote in a row give two. A
    // dot and a space at the end are replaced as well.
    const std::vector<std::tuple<std::string, bool, std::string>> sanitized = {
        {"a/b\0c"s, false, "a_b_c"},
        {"a:b*c?\"d<e>f|g\\h", false, "a:b*c?\"d<e>f|g\\h"},
        {"a:b*c?\"d<e>f|g\\h", true, "a_b_c__d_e_f_g_h"},
        {"tab\tend. ", true, "tab_end__"},
        {"日本語", true, "日本語"},
    };
    for (const auto &[in, fat, out] : sanitized)
        EXPECT_EQ(engine::SanitizeFileName(in, fat), out) << in;
    // The é takes two bytes, so a limit of 2 would cut it in half and the whole letter is dropped;
    // a limit of 3 holds it.
    EXPECT_EQ(engine::TruncateUtf8("aé", 2), "a");
    EXPECT_EQ(engine::TruncateUtf8("aé", 3), "aé");
    // The counter and the extension need 7 of the 10 bytes, which leaves 3 for the base. The
    // extension is counted but not part of the answer. With a limit of 6 nothing fits and the
    // answer is empty.
    EXPECT_EQ(engine::FitFileName("abcdef", "_00", ".3gp", 10), "abc_00");
    EXPECT_EQ(engine::FitFileName("abc", "_00", ".3gp", 6), "");
    EXPECT_FALSE(engine::IsFatFileSystem("/tmp"));
}

TEST(OutputNames, ReservationsHoldANameUntilReleased) {
    // A reserved path counts as taken although no file has been made there, so two jobs cannot
    // settle on the same name before either has written it. The name is free again as soon as the
    // holder lets go.
    auto first = engine::ReservePath("/x/held.3gp");
    ASSERT_TRUE(first);
    EXPECT_FALSE(engine::ReservePath("/x/held.3gp"));
    EXPECT_TRUE(engine::PathTaken("/x/held.3gp"));
    first.reset();
    EXPECT_FALSE(engine::PathTaken("/x/held.3gp"));
}

} // namespace
