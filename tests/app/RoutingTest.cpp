// Where opened items and texts go: job files that ask for a progress-only run,
// the main window, the download dialog; and names the file system accepts.
#include "QueueTestSupport.h"

#include "foundation/LinkFiles.h"
#include "platform/framework/TextEncoding.h"
#include "settings/WorkFolder.h"
#include "tests/support/OtherUser.h"

namespace apptest {
namespace {

using RoutingTest = AppDocumentTest;

TEST_F(RoutingTest, EachProgressOnlyJobGetsItsWindowAndTheRestGoesToTheMainWindow) {
    const std::string movie = file("m.mov").POSIXPath();
    // The second job file differs from the first in the letter case of its name, key and value,
    // and must still be taken as progress-only.
    const std::vector<fw::FolderItem> jobs = {
        jobFile("p1.vjb", {{"InputFile", movie}, {"OnlyProgress", "True"}}),
        jobFile("P2.VJB", {{"InputFile", movie}, {"onlyprogress", "true"}}),
        jobFile("queued.vjb", {{"InputFile", movie}, {"OnlyProgress", "False"}}),
    };
    for (const fw::FolderItem &job : jobs)
        Globals::DoFileOpen(job);
    // Index 0 is an empty place, so two progress-only windows make a size of three.
    // progressWindows() skips that place; a loop over ProgW itself must not dereference it.
    ASSERT_EQ(Globals::ProgW.size(), 3u);
    EXPECT_EQ(Globals::ProgW[0], nullptr);
    for (const auto &w : progressWindows()) {
        EXPECT_TRUE(w->IsProgWin);
        EXPECT_FALSE(w->Visible()) << "a progress-only window is never shown";
        EXPECT_EQ(column(*w, 0), (Strings{"m.mov"}));
    }
    ASSERT_TRUE(Globals::MainWin);
    EXPECT_EQ(column(*Globals::MainWin, 0), (Strings{"m.mov"})) << "queued.vjb joins the main window's queue";
}

TEST_F(RoutingTest, AFolderOpensItsItemsButRunsNoJobFileInIt) {
    const std::string movie = file("m.mov").POSIXPath();
    jobFile("p1.vjb", {{"InputFile", movie}, {"OnlyProgress", "True"}});
    jobFile("queued.vjb", {{"InputFile", movie}, {"OnlyProgress", "False"}});
    // This one is unsigned and carries a command. Opened directly it could raise a question, so it
    // gives the check for an empty dialog record below something to catch.
    outsideJobFile("sub/deeper.VJB", {{"InputFile", movie}, {"Command", "touch marker"}});
    jobFile(".hidden.vjb", {{"InputFile", movie}, {"OnlyProgress", "True"}});
    file("folder.vjb/inner.mov");

    Globals::DoFileOpen(item(media()));
    EXPECT_TRUE(progressWindows().empty());
    ASSERT_TRUE(Globals::MainWin);
    // Only the two movies are queued. Each job file also names m.mov as its input, so running one
    // of them would show up as a second "m.mov" row or as a progress window.
    EXPECT_EQ(column(*Globals::MainWin, 0), (Strings{"inner.mov", "m.mov"}))
        << "folder.vjb is walked as a folder; the job files are not opened";
    EXPECT_TRUE(fw::DialogScript::Asked().empty()) << "nothing asks about them either";
    const std::string text = log(*Globals::MainWin);
    for (const char *name : {"p1.vjb", "queued.vjb", "sub/deeper.VJB"})
        EXPECT_NE(text.find((media() / name).string()), std::string::npos) << name << " is named in the log";
    // A hidden job file is passed over like other hidden files, without even a line in the log.
    EXPECT_EQ(text.find(".hidden.vjb"), std::string::npos);
}

TEST_F(RoutingTest, ProgressOnlyJobFilesAreRecognisedByNameAndContent) {
    struct Case {
        std::string name;
        std::string content;
        bool onlyProgress;
    };
    // Both the name and the content have to agree. Letter case and a CR before the line end do not
    // matter, but a hidden file, a bare "vjb" without a dot and a name that merely contains ".vjb"
    // are turned down although their content asks for progress only.
    const std::vector<Case> cases = {
        {"a.vjb", "OnlyProgress=True\n", true},      {"b.VjB", "ONLYPROGRESS=tRUE\r\n", true},
        {"c.vjb", "OnlyProgress=False\n", false},    {"d.vjb", "InputFile=/x\n", false},
        {".e.vjb", "OnlyProgress=True\n", false},    {"vjb", "OnlyProgress=True\n", false},
        {"f.vjb.txt", "OnlyProgress=True\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Globals::CheckOnlyProgress(file(c.name, c.content)), c.onlyProgress) << c.name;
    // A folder with a fitting name, a missing file and no item at all give false rather than an
    // error.
    fs::create_directories(media() / "g.vjb");
    EXPECT_FALSE(Globals::CheckOnlyProgress(item(media() / "g.vjb")));
    EXPECT_FALSE(Globals::CheckOnlyProgress(item(media() / "missing.vjb")));
    EXPECT_FALSE(Globals::CheckOnlyProgress(std::nullopt));

    const std::int32_t before = MClipmori::IDCounter;
    // c.vjb was written by the loop above. Reading it builds a temporary job, which moves the
    // shared counter by one even though the answer is false, so ids of queued jobs may have gaps.
    Globals::CheckOnlyProgress(item(media() / "c.vjb"));
    EXPECT_EQ(MClipmori::IDCounter, before + 1) << "the probe job takes an id";
}

TEST_F(RoutingTest, AJobFileNamedJustVjbIsRunOnceAndNotHandedBackAndForth) {
    const std::string movie = file("m.mov").POSIXPath();
    // CheckOnlyProgress turns this name down for want of an extension, yet the file is still read
    // as a job file whose content asks for a progress window. The main window is therefore opened
    // but stays empty, and exactly one progress window gets the movie.
    Globals::DoFileOpen(jobFile("vjb", {{"InputFile", movie}, {"OnlyProgress", "True"}}));
    ASSERT_EQ(progressWindows().size(), 1u);
    EXPECT_EQ(column(*progressWindows()[0], 0), (Strings{"m.mov"}));
    ASSERT_TRUE(Globals::MainWin);
    EXPECT_EQ(Globals::MainWin->ConvFileList->ListCount(), 0);
}

TEST_F(RoutingTest, TextWithAWebAddressGoesToTheDownloadDialogOfItsWindow) {
    Globals::MainWinOpen();
    cWin *w = Globals::MainWin.get();
    // The address is cut out of the surrounding text and ends at the line break, so "or else" is
    // not part of it.
    Globals::DoTextOpen("look at http://example.com/a.mov\nor else", w);
    Globals::DoTextOpen("ftp://example.com/a.mov", w);
    Globals::DoTextOpen("no address", nullptr);
    Globals::DoTextOpen("https://example.com/b", nullptr);
    // Four texts give two downloads: the ftp address and the text without an address are dropped
    // silently, as the beep count below confirms. A null window is passed on as it is.
    ASSERT_EQ(downloads_.size(), 2u);
    EXPECT_EQ(downloads_[0].address, "http://example.com/a.mov");
    EXPECT_EQ(downloads_[0].window, w);
    EXPECT_EQ(downloads_[1].address, "https://example.com/b");
    EXPECT_EQ(downloads_[1].window, nullptr);
    EXPECT_EQ(fw::BeepCount(), 0);

    // Without a download dialog the window says so and the program beeps.
    DownloadLink::SetHandler({});
    Globals::DoTextOpen("http://example.com/c", w);
    EXPECT_EQ(fw::BeepCount(), 1);
    EXPECT_NE(log(*w).find("http://example.com/c"), std::string::npos) << log(*w);
}

TEST_F(RoutingTest, NamesAreCutToWhatTheFileSystemTakes) {
    // Each of these characters takes three bytes in UTF-8, so the name is 300 bytes long, and 304
    // with ".mp4", against a usual limit of 255 bytes for one name.
    const std::string longJapanese = [] {
        std::string s;
        for (int i = 0; i < 100; ++i)
            s += "動";
        return s;
    }();
    struct Case {
        std::string name, ext;
        bool withExt;
        std::string expected; // empty: checked by the rules below
    };
    const std::vector<Case> cases = {
        {"clip", ".mp4", false, "clip"}, {"clip", ".mp4", true, "clip.mp4"},
        {"a/b", ".mp4", false, "a_b"},   {longJapanese, ".mp4", false, ""},
        {"", ".mp4", false, ""},         {"x", "." + std::string(300, 'e'), false, ""},
    };
    for (const Case &c : cases) {
        // The extension counts towards the length even when it is not wanted in the result,
        // because the file made later will carry it.
        const std::string got = Globals::CheckCreateFileName(c.name, c.ext, c.withExt);
        SCOPED_TRACE(c.name.substr(0, 12));
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected);
            continue;
        }
        EXPECT_FALSE(got.empty());
        // A cut in the middle of a character would leave broken UTF-8, so shortening has to go by
        // whole characters, not bytes.
        EXPECT_TRUE(fw::IsValidUTF8(got));
        EXPECT_EQ(got.find_first_of("/:"), std::string::npos) << got;
        if (c.name == longJapanese) {
            EXPECT_LE(got.size() + c.ext.size(), 255u);
            // The two bounds leave one possible length: 83 characters make 249 bytes, 253 with the
            // extension. One more would give 256, and one fewer 250, which would cut more than
            // needed.
            EXPECT_GT(got.size() + c.ext.size(), 250u);
            EXPECT_EQ(longJapanese.rfind(got, 0), 0u) << "a prefix of the name";
        }
    }
}

// The names are tried in the user's own folder inside the shared temporary
// folder: an item another user put at "CheckFileName" there neither sees the
// names nor cuts them.
TEST_F(RoutingTest, NamesAreTriedInAFolderOfTheUsersOwn) {
    vmtest::TempFolder top;
    const std::string shared = top / "tmp";
    vmtest::MakeFolderOf(shared, 01777);
    std::ofstream(shared + "/CheckFileName") << "someone else's";
    // Handing a file to another user needs root rights, so the test stops here without them. The
    // stream above is a temporary that closes at the end of its statement, so the file exists by
    // now.
    ASSERT_EQ(::chown((shared + "/CheckFileName").c_str(), vmtest::kOtherUser, ::getegid()), 0);
    const vmtest::ScopedEnv tmp("TMPDIR", shared);
    EXPECT_EQ(Globals::CheckCreateFileName("clip", ".mp4", false), "clip");
    // The folder used for trying names is also called CheckFileName but lies one level deeper, so
    // the other user's file of that name is not in its way.
    EXPECT_TRUE(fs::is_directory(shared + "/" + settings::OwnFolderName() + "/CheckFileName"));
}

} // namespace
} // namespace apptest
