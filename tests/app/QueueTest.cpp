// Files given to the program become queued jobs of the main window: the
// routing of opened items, the job made from the window's choices, its row.
#include "tests/support/AppTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "media/VideoKind.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"

#include <QMimeData>
#include <QUrl>

namespace apptest {
namespace {

using Strings = std::vector<std::string>;
// The lines expected in a job made with "項目A1". Tests compare the whole list, so a changed order
// fails just as a missing line does.
const Strings kPresetA1 = {"a0 -i x", "a1 -metadata title=t", "a2"};

class AppQueueTest : public AppStartedTest {
protected:
    // Reads one column of the main window's list from top to bottom. The window must already be
    // open, since the pointer is not checked here; a list without rows gives an empty result.
    Strings column(int c) const {
        Strings out;
        const fw::Listbox &list = *Globals::MainWin->ConvFileList;
        for (int r = 0; r < list.ListCount(); ++r)
            out.push_back(list.Cell(r, c));
        return out;
    }
};

TEST_F(AppQueueTest, OpeningNothingOpensTheMainWindowOnly) {
    Globals::DoFileOpen(std::nullopt);
    ASSERT_TRUE(Globals::MainWin);
    EXPECT_TRUE(Globals::MainWin->Visible());
    EXPECT_TRUE(Globals::MainWinOpend);
    EXPECT_EQ(Globals::MainWin->ConvFileList->ListCount(), 0);
    // A path with nothing behind it adds no row, even now that the window is open to receive one.
    Globals::DoFileOpen(fw::FolderItem::FromPath((root() / "missing.mov").string()));
    EXPECT_EQ(Globals::MainWin->ConvFileList->ListCount(), 0);
}

TEST_F(AppQueueTest, AFolderIsOpenedItemByItemOnceEvenThroughALinkBack) {
    file("a.mov");
    file("b.mp4");
    file(".hidden.mov");
    file("sub/c.avi");
    file("later.vjb");
    // The link leads from media/sub back to media. A walk that followed it without noticing the
    // repeat would queue a.mov and its neighbours again, or never end.
    fs::create_directory_symlink(root() / "media", root() / "media" / "sub" / "loop");
    fs::create_directories(root() / "media" / ".hidden-folder");
    writeFile(root() / "media" / ".hidden-folder" / "d.wav", "");

    Globals::DoFileOpen(fw::FolderItem::FromPath((root() / "media").string()));
    ASSERT_TRUE(Globals::MainWin);
    // Hidden files are skipped but hidden folders are entered: .hidden.mov is absent while d.wav,
    // from .hidden-folder, is listed. Its row comes first, and c.avi from sub comes last, so each
    // folder's files stand where the folder itself sorts.
    EXPECT_EQ(column(0), (Strings{"d.wav", "a.mov", "b.mp4", "c.avi"}));
    EXPECT_EQ(fw::BeepCount(), 0);
    EXPECT_EQ(Globals::MainWin->mFile.size(), 4u);
    EXPECT_EQ(Globals::gRecent->Count(), 4) << "every opened file is recorded";
    EXPECT_NE(Globals::MainWin->LogEf->Text().find("later.vjb"), std::string::npos)
        << "the job file in the folder is not opened, only named in the log";
}

TEST_F(AppQueueTest, AJobTakesTheWindowsChoicesTheOutputFolderAndATitle) {
    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    w.OutFolderEF->SetText("/srv/out");
    w.iPodEF->SetText("Pod");
    w.AutoCB->SetValue(false);
    w.ShowOutFileCB->SetValue(true);
    // Output types 0 and 1 write to the folder typed in the window, while types 2, 3 and 4 write
    // to the temporary folder whatever that field says.
    const std::string temp = fw::SpecialFolder::Temporary()->POSIXPath();
    struct Case {
        std::string name;
        int outType;
        std::string command;
        std::string title;
        std::string outputFile;
        Strings commands; // "Item A2" has no template 0, so it runs nothing
    };
    // The title loses one extension only, in either letter case: "clip.mov.mov" becomes "clip.mov"
    // and "LOUD.MOV" becomes "LOUD". A name without an extension is kept whole. A command handed
    // in with the file runs ahead of the preset's lines, so dl.mp4 ends up with four commands
    // instead of three.
    const std::vector<Case> cases = {
        {"clip.mov", 0, "", "clip", "/srv/out", kPresetA1},
        {"clip.mov.mov", 1, "", "clip.mov", "/srv/out", kPresetA1},
        {"LOUD.MOV", 2, "", "LOUD", temp, kPresetA1},
        {"noext", 3, "", "noext", temp, kPresetA1},
        {"dl.mp4",
         4,
         "curl --url http://x/y",
         "dl",
         temp,
         {"curl --url http://x/y", "a0 -i x", "a1 -metadata title=t", "a2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.OutTypeRB[static_cast<std::size_t>(c.outType)]->SetValue(true);
        // The jobs of earlier cases stay in the same window, so each case checks that the queue
        // grew by one and then looks at the last job.
        const std::size_t before = w.mFile.size();
        w.AddConvFile(file(c.name), c.command);
        ASSERT_EQ(w.mFile.size(), before + 1);
        const CConvSetting &job = *w.mFile.back();
        EXPECT_EQ(job.InputFile, (root() / "media" / c.name).string());
        EXPECT_EQ(job.InputTitle, c.title);
        EXPECT_EQ(job.OutputType, c.outType);
        EXPECT_EQ(job.OutputFile, c.outputFile);
        EXPECT_EQ(job.Command, c.commands);
        EXPECT_EQ(job.InfoTitle, "Type A");
        EXPECT_EQ(job.ItemTitle, "項目A1");
        EXPECT_EQ(job.iPodName, "Pod");
        // The job keeps its switches as the texts "True" and "False", not as booleans, so the
        // letter case matters in these comparisons.
        EXPECT_EQ(job.AutoStart, "False");
        EXPECT_EQ(job.ShowOutFile, "True");
        EXPECT_TRUE(w.StartBB->Enabled());
        // With the Auto box off nothing starts by itself: the timer stays off and the start button
        // remains available.
        EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeOff);
    }
}

TEST_F(AppQueueTest, RowsCarryTheJobIdAndTheJobIsFoundByIt) {
    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    w.AutoCB->SetValue(true);
    for (const char *name : {"one.mov", "two.mov", "three.mov"})
        w.AddConvFile(file(name), "");
    EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeMultiple) << "the Auto box arms the queue";
    EXPECT_FALSE(w.StartBB->Enabled());
    ASSERT_EQ(w.ConvFileList->ListCount(), 3);
    EXPECT_EQ(w.mFile[0]->AutoStart, "False") << "whatever the Auto box shows";
    EXPECT_EQ(column(1), (Strings{"one", "two", "three"}));
    Strings ids;
    for (const auto &job : w.mFile)
        ids.push_back(std::to_string(job->myID));
    // Column 7 holds the job's id as text. It ties a row to its job, so it has to match mFile row
    // by row.
    EXPECT_EQ(column(7), ids);
    EXPECT_NE(ids[0], ids[1]);
    // Columns 1 to 5 hold the tags and can be edited in place; 0, 6 and 7 cannot. Row 2 is the
    // last of the three rows added.
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(w.ConvFileList->CellType(2, c),
                  c >= 1 && c <= 5 ? fw::Listbox::TypeEditable : fw::Listbox::TypeDefault)
            << "column " << c;
    // The result is an index into mFile, not an id, which is why the third job gives 2.
    EXPECT_EQ(w.FindNumWithID(w.mFile[2]->myID), 2);
    EXPECT_EQ(w.FindNumWithID(w.mFile[0]->myID), 0);
    EXPECT_EQ(w.FindNumWithID(999999), -1) << "an unknown id finds no job";
}

TEST_F(AppQueueTest, DroppedFilesAreQueuedBeforeTheQueueIsArmedOnce) {
    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    w.AutoCB->SetValue(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file("x.mov").POSIXPath())),
                  QUrl::fromLocalFile(QString::fromStdString(file("y.mov").POSIXPath()))});
    ASSERT_TRUE(w.AcceptsDrop(data));
    w.DeliverDrop(data);
    EXPECT_EQ(column(0), (Strings{"x.mov", "y.mov"}));
    // A drop leaves the timer in single mode, unlike direct calls of AddConvFile with the Auto box
    // on, which leave it in multiple mode. Both files are already listed by then.
    EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeSingle);
}

// The item of a type chosen by its title is chosen a moment later by a
// timer; a job made before then takes that item, as the window shows it.
TEST_F(AppQueueTest, AJobMadeBeforeTheRememberedItemIsChosenTakesThatItem) {
    struct Case {
        const char *what;
        std::string storedItem;
        bool jobFileChoices; // the type and item come from a job file's settings
        std::string item;
        Strings commands; // "Item A2" has no template 0, so it runs nothing
    };
    // Stored item names match without regard to letter case, but the job takes the spelling of the
    // preset: "ITEM a2" gives "Item A2". A name the type does not have falls back to "項目A1". The
    // last case starts from Type B and moves to Type A through the settings, so a job that kept
    // the earlier choice would show "項目B1".
    const std::vector<Case> cases = {
        {"a file given at start", "Item A2", false, "Item A2", {}},
        {"letter case ignored", "ITEM a2", false, "Item A2", {}},
        {"a stored item the type lacks", "missing", false, "項目A1", kPresetA1},
        {"a file dropped right after a job file's settings", "項目B1", true, "Item A2", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs its own start, with no window or queue left from the one before. The
        // preferences are changed after Event_Open, which loads them, and before the window opens
        // and reads them.
        Globals::Reset();
        ASSERT_TRUE(app_->Event_Open());
        Globals::gPref->InfoTitle = c.jobFileChoices ? "Type B" : "Type A";
        Globals::gPref->ItemTitle = c.storedItem;
        Globals::gPref->AutoStart = false;
        if (c.jobFileChoices) {
            Globals::MainWinOpen();
            // Firing the timer by hand settles the choice made when the window opened. What is
            // still pending at AddConvFile is then the item asked for by SetCnvSet, which is the
            // one under test.
            Globals::MainWin->ItemSettingTimer->Fire();
            CConvSetting settings("", "");
            settings.InfoTitle = "Type A";
            settings.ItemTitle = "Item A2";
            Globals::MainWin->SetCnvSet(settings);
            Globals::MainWin->AddConvFile(file("clip.mov"), "");
        } else {
            Globals::DoFileOpen(file("clip.mov"));
        }
        ASSERT_TRUE(Globals::MainWin);
        cWin &w = *Globals::MainWin;
        ASSERT_EQ(w.mFile.size(), 1u);
        EXPECT_EQ(w.mFile[0]->InfoTitle, "Type A");
        EXPECT_EQ(w.mFile[0]->ItemTitle, c.item);
        EXPECT_EQ(w.mFile[0]->Command, c.commands);
        EXPECT_EQ(w.SList->Text(), c.item) << "the window shows what the job took";
        // Making the job has to cancel the pending choice as well as apply it. A timer still armed
        // could set the item again later, over a choice the user had made meanwhile.
        EXPECT_EQ(w.ItemSettingTimer->Mode(), fw::Timer::ModeOff) << "the item is not chosen a second time";
    }
}

TEST_F(AppQueueTest, VideoKindCodesAndTextsMapBothWays) {
    struct Case {
        std::string code, text, codeBack;
    };
    // Codes are looked up without regard to letter case, and the way back gives the standard
    // spelling: "kvdv" finds its text, which returns "kVdV". An unknown code such as "XXXX" gives
    // an empty text, and an empty text gives an empty code, so it does not survive the round trip.
    for (const Case &c : std::vector<Case>{{"kVdM", "ムービー", "kVdM"},
                                           {"kvdv", "ミュージックビデオ", "kVdV"},
                                           {"kVdT", "テレビ番組", "kVdT"},
                                           {"", "", ""},
                                           {"XXXX", "", ""}}) {
        EXPECT_EQ(VideoKind::TextForCode(c.code), c.text) << c.code;
        EXPECT_EQ(VideoKind::CodeForText(c.text), c.codeBack) << c.text;
    }
}

} // namespace
} // namespace apptest
