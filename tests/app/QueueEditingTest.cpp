// Editing the queue before the engine takes a job: the buttons follow the
// selection, moving rows changes the run order only, removing and re-applying
// act on the job whose id is in the selected row, a download keeps its curl
// line, the contextual menu and the double click.
#include "MainWindowFixture.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "media/VideoKind.h"
#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/FakeOpenURL.h"
#include "platform/desktop/FakeReveal.h"
#include "platform/framework/Text.h"
#include "settings/CConvSetting.h"
#include "settings/ResentFileClass.h"

#include <QTest>

namespace apptest {
namespace {

// Queues files and reads the state back in two orders: ids() follows the job array, while column()
// follows the rows. The tests depend on telling these apart.
class AppQueueEditingTest : public MainWindowFixture {
protected:
    // The handler is static and outlives a single test. Emptying it here also drops one set by an
    // earlier test, which may refer to that test's local variables.
    void SetUp() override {
        MainWindowFixture::SetUp();
        // These tests stand their own tag editor (or none) in for the program's.
        TagEditorLink::SetHandler({});
    }
    // The main window with the files queued in this order (preset "Type A", item 1).
    cWin &queued(const Strings &names) {
        // The files are created before they are queued, and row n belongs to job n until a row is
        // moved or a job is taken out.
        cWin &w = openWindow();
        for (const std::string &n : names)
            w.AddConvFile(file(n), "");
        return w;
    }
    // Reads the job array, not the list box. Compare it with column 7, which holds the same ids in
    // row order.
    static Strings ids(const cWin &w) {
        Strings out;
        for (const auto &job : w.mFile)
            out.push_back(std::to_string(job->myID));
        return out;
    }
    // One digit for each button in the order delete, up, down, re-apply. "1011" therefore means
    // that all but "up" are enabled.
    static std::string buttons(const cWin &w) {
        std::string s;
        for (const fw::BevelButton *b : {w.FileDelBB, w.FileUpBB, w.FileDwnBB, w.FileUpdateSetBB})
            s += b->Enabled() ? "1" : "0";
        return s;
    }
};

TEST_F(AppQueueEditingTest, TheButtonsFollowTheSelection) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    EXPECT_EQ(buttons(w), "0000") << "del up down re-apply, before any selection";
    struct Case {
        int row;
        std::string buttons;
    };
    // The middle row allows everything, the first row has nothing above it and the last nothing
    // below. Without a selection all four are off.
    for (const Case &c : std::vector<Case>{{1, "1111"}, {0, "1011"}, {2, "1101"}, {-1, "0000"}}) {
        w.ConvFileList->SetListIndex(c.row);
        EXPECT_EQ(buttons(w), c.buttons) << "row " << c.row;
    }
    cWin &single = *Globals::MainWin;
    // Deleting twice leaves one of the three rows. The row has to be selected each time, because
    // the selection goes away with the deleted row.
    for (int i = 0; i < 2; ++i) {
        single.ConvFileList->SetListIndex(0);
        single.FileDelBB->Push();
    }
    single.ConvFileList->SetListIndex(0);
    // A single row is first and last at once, so it can be deleted and applied again but not
    // moved.
    EXPECT_EQ(buttons(single), "1001") << "a single row";
}

TEST_F(AppQueueEditingTest, TheButtonsFollowTheRowsTheQueueTakes) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    w.AutoCB->SetValue(false);
    struct Case {
        int select; // -1: keep the selection the last take left
        std::string before, after;
    };
    // Each take runs the job of row 0; its line names no program, so the job ends at once.
    for (const Case &c : std::vector<Case>{{1, "1111", "1011"}, {-1, "1011", "0000"}, {0, "1001", "0000"}}) {
        // With row 1 of three selected, taking row 0 moves the selection up to row 0, so "up" goes
        // off: 1011. The next take removes the selected row itself, which leaves no selection:
        // 0000. The third case then selects the last remaining row: 1001.
        if (c.select >= 0)
            w.ConvFileList->SetListIndex(c.select);
        EXPECT_EQ(buttons(w), c.before) << "del up down re-apply, rows left " << w.ConvFileList->ListCount();
        // A job is taken only after the previous one has ended. The wait keeps the event loop
        // running, which the end of a process needs to be noticed, and gives up after ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Converting(); }, 10000));
        // Calls the timer's action directly, so exactly one take happens between the two checks.
        w.ConvFileTimer_Action();
        EXPECT_EQ(buttons(w), c.after) << "rows left " << w.ConvFileList->ListCount();
    }
    EXPECT_EQ(w.ConvFileList->ListCount(), 0);
    // Lets the last job end before the fixture takes the window down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Converting(); }, 10000));
}

TEST_F(AppQueueEditingTest, MovingRowsChangesTheRunOrderOnlyAndTheSelectionFollows) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    const Strings jobIds = ids(w);
    // Marks one cell of b, to show that the text in other columns travels with the row and not
    // just the file name.
    w.ConvFileList->SetCell(1, 2, "artist of b");
    w.ConvFileList->SetListIndex(1);
    w.FileUpBB->Push();
    EXPECT_EQ(column(w, 0), (Strings{"b.mov", "a.mov", "c.mov"}));
    EXPECT_EQ(column(w, 2), (Strings{"artist of b", "", ""}));
    // The id column moves with its row. This is what lets a row find its job after the two orders
    // have parted.
    EXPECT_EQ(column(w, 7), (Strings{jobIds[1], jobIds[0], jobIds[2]}));
    EXPECT_EQ(ids(w), jobIds) << "the job array keeps its order";
    EXPECT_EQ(w.ConvFileList->ListIndex(), 0);
    EXPECT_EQ(buttons(w), "1011");
    // The row now holding a must still have an editable cell, so moving has to keep the cell type
    // as well as the text.
    EXPECT_EQ(w.ConvFileList->CellType(1, 2), fw::Listbox::TypeEditable);

    // Called directly, because the button is disabled on the first row. The action has to check
    // the edge itself.
    w.FileUpBB_Action(); // nothing above the first row
    w.ConvFileList->SetListIndex(1);
    w.FileDwnBB->Push();
    w.FileDwnBB_Action(); // nothing below the last row
    // From b, a, c the selected a went down one place. The second call found it on the last row
    // and changed nothing.
    EXPECT_EQ(column(w, 0), (Strings{"b.mov", "c.mov", "a.mov"}));
    EXPECT_EQ(w.ConvFileList->ListIndex(), 2);

    // Each row's id still finds its own job.
    for (int r = 0; r < 3; ++r) {
        // The path from a row to its job: the text in column 7 becomes a number, and FindNumWithID
        // turns that into an index in the job array. Row 2 now shows a.mov, whose job is still at
        // index 0.
        const std::int32_t index = w.FindNumWithID(fw::ValInt32(w.ConvFileList->Cell(r, 7)));
        ASSERT_GE(index, 0);
        EXPECT_EQ(fs::path(w.mFile[static_cast<std::size_t>(index)]->InputFile).filename(),
                  w.ConvFileList->Cell(r, 0));
    }
}

TEST_F(AppQueueEditingTest, RemovingTakesExactlyTheSelectedRowsJob) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    w.AutoCB->SetValue(false);
    // Makes the two orders differ before removing: the rows are a, c, b while the jobs stay a, b,
    // c. Deleting row 1 must remove job 2; using the row number as the index would remove b
    // instead.
    w.ConvFileList->SetListIndex(2);
    w.FileUpBB->Push(); // c above b
    const std::string idOfC = w.ConvFileList->Cell(1, 7);
    w.FileDelBB->Push();
    EXPECT_EQ(column(w, 0), (Strings{"a.mov", "b.mov"}));
    EXPECT_EQ(w.FindNumWithID(fw::ValInt32(idOfC)), -1);
    EXPECT_EQ(w.mFile.size(), 2u);
    EXPECT_EQ(buttons(w), "0000") << "the selection went with the row";
    // With Auto off and jobs still waiting, they can be started by hand.
    EXPECT_TRUE(w.StartBB->Enabled());

    struct Case {
        bool autoOn;
        bool startEnabledAfterLast;
    };
    // Once the queue is empty there is nothing to start, whether Auto is on or off.
    for (const Case &c : std::vector<Case>{{false, false}, {true, false}}) {
        w.AutoCB->SetValue(c.autoOn);
        while (w.ConvFileList->ListCount() > 0) {
            w.ConvFileList->SetListIndex(0);
            w.FileDelBB->Push();
        }
        EXPECT_TRUE(w.mFile.empty());
        EXPECT_EQ(w.StartBB->Enabled(), c.startEnabledAfterLast);
        // Gives the second round something to remove, and leaves one job for the check without a
        // selection after the loop.
        w.AddConvFile(file("again.mov"), "");
    }
    w.ConvFileList->SetListIndex(-1);
    // Called directly, as the button is disabled without a selection.
    w.FileDelBB_Action();
    EXPECT_EQ(w.mFile.size(), 1u) << "nothing selected, nothing removed";
}

TEST_F(AppQueueEditingTest, ReapplyingTakesTheCurrentChoicesAndKeepsTheJobsOwnData) {
    cWin &w = openWindow();
    w.AddConvFile(file("clip.mov"), "");
    // The second argument is the download's curl line, which becomes the first of the job's
    // commands.
    w.AddConvFile(file("dl.mp4"), "curl --url http://127.0.0.1/dl.mp4 -o /m/dl.mp4");
    // Values that no choice in the window provides. They are set here so that applying again can
    // be seen to leave them alone.
    for (const auto &job : w.mFile) {
        job->mArtist = "Artist";
        job->LaunchApp = "/usr/bin/sender";
        job->OnlyProgress = true;
    }
    const std::string temp = fw::SpecialFolder::Temporary()->POSIXPath();
    // The jobs were queued with the first preset. Changing the choices afterwards ensures that
    // each new value below comes from applying again and not from queuing.
    w.tclb->ChooseRow(1); // Type B, its one item
    w.AutoCB->SetValue(true);
    w.ShowOutFileCB->SetValue(false);
    w.OutFolderEF->SetText("/srv/out");
    w.iPodEF->SetText("Pod");
    struct Case {
        const char *what;
        int row;
        int outType;
        std::string outputFile;
        Strings commands;
    };
    // Types 0 and 1 write to the field's folder, types 2 and 3 to the temporary one. The last case
    // applies to a job whose commands already begin with the curl line, which must stay first and
    // not be added a second time.
    const std::vector<Case> cases = {
        {"output type 3 goes through the temporary folder", 0, 3, temp, {"b0"}},
        {"output type 1 writes into the field's folder", 0, 1, "/srv/out", {"b0"}},
        {"a download keeps its curl line first",
         1,
         0,
         "/srv/out",
         {"curl --url http://127.0.0.1/dl.mp4 -o /m/dl.mp4", "b0"}},
        {"and keeps it once when applied again",
         1,
         2,
         temp,
         {"curl --url http://127.0.0.1/dl.mp4 -o /m/dl.mp4", "b0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Joins the columns for file name, title and id into one text, as the row must look the
        // same after applying.
        const std::string rowBefore = w.ConvFileList->Cell(c.row, 0) + "|" + w.ConvFileList->Cell(c.row, 1) +
                                      "|" + w.ConvFileList->Cell(c.row, 7);
        // Holds the job itself before applying. The checks below read through this pointer, so
        // they pass only if the job is changed in place and not replaced by a new one.
        const std::shared_ptr<CConvSetting> job = w.mFile[static_cast<std::size_t>(c.row)];
        const std::int32_t id = job->myID;
        w.OutTypeRB[static_cast<std::size_t>(c.outType)]->SetValue(true);
        w.ConvFileList->SetListIndex(c.row);
        w.FileUpdateSetBB->Push();
        EXPECT_EQ(job->OutputType, c.outType);
        EXPECT_EQ(job->OutputFile, c.outputFile);
        EXPECT_EQ(job->Command, c.commands);
        EXPECT_EQ(job->InfoTitle, "Type B");
        EXPECT_EQ(job->ItemTitle, "項目B1");
        EXPECT_EQ(job->InfoDescription, "説明B");
        // The box's state is stored as the text "True" or "False", not as a bool.
        EXPECT_EQ(job->AutoStart, "True") << "follows the Auto box, unlike a new job";
        EXPECT_EQ(job->ShowOutFile, "False");
        EXPECT_EQ(job->iPodName, "Pod");
        EXPECT_EQ(job->myID, id);
        EXPECT_EQ(job->mArtist, "Artist");
        EXPECT_EQ(job->LaunchApp, "/usr/bin/sender");
        EXPECT_TRUE(job->OnlyProgress);
        EXPECT_EQ(w.ConvFileList->Cell(c.row, 0) + "|" + w.ConvFileList->Cell(c.row, 1) + "|" +
                      w.ConvFileList->Cell(c.row, 7),
                  rowBefore);
    }

    // Only the non-empty lines of the item's command list, in their order.
    w.SList->CnvCmd = {"x", "", "y", ""};
    // This job has no curl line, so its commands are exactly the item's lines: x, "", y, ""
    // becomes x, y.
    w.ConvFileList->SetListIndex(0);
    w.FileUpdateSetBB->Push();
    EXPECT_EQ(w.mFile[0]->Command, (Strings{"x", "y"}));
}

TEST_F(AppQueueEditingTest, TheContextualMenuActsOnTheSelectedRowsInputFile) {
    auto revealer = std::make_shared<desktop::FakeRevealer>();
    auto opener = std::make_shared<desktop::FakeUrlOpener>();
    auto launcher = std::make_shared<desktop::FakeLauncher>();
    desktop::setRevealer(revealer);
    desktop::setUrlOpener(opener);
    desktop::setLauncher(launcher);
    cWin &w = queued({"a clip.mov", "gone.mov"});
    const std::string input = (root() / "media" / "a clip.mov").string();
    // Deleted after queuing, so its job stays in the list with no file behind it. The menu has to
    // look at the file when it is used.
    fs::remove(root() / "media" / "gone.mov");
    const std::string player = (root() / "bin" / "player").string();
    writeFile(player, "#!/bin/true\n");
    // The chosen application has to be an executable file, so the script is given that permission.
    fs::permissions(player, fs::perms::owner_all);

    struct Case {
        const char *what;
        int row;
        std::string item;
        std::vector<fw::DialogAnswer> more; // dialogs after the menu
        int beeps;
        std::size_t reveals, opens, launches;
    };
    // A beep stands for a request that could not be carried out: no row, no file, or a shell
    // chosen as the application. Cancelling the chooser is the user's own decision and stays
    // silent.
    const std::vector<Case> cases = {
        {"reveal, no row selected", -1, "Finderで表示...", {}, 1, 0, 0, 0},
        {"play, no row selected", -1, "QuickTime Playerで開く...", {}, 1, 0, 0, 0},
        {"application, no row selected", -1, "アプリケーションを選択して開く...", {}, 1, 0, 0, 0},
        {"input file gone", 1, "Finderで表示...", {}, 1, 0, 0, 0},
        {"reveal", 0, "Finderで表示...", {}, 0, 1, 0, 0},
        {"play with the desktop's application", 0, "QuickTime Playerで開く...", {}, 0, 0, 1, 0},
        {"chosen application",
         0,
         "アプリケーションを選択して開く...",
         {fw::DialogAnswer::Choose(player)},
         0,
         0,
         0,
         1},
        {"application chooser cancelled",
         0,
         "アプリケーションを選択して開く...",
         {fw::DialogAnswer::Cancel()},
         0,
         0,
         0,
         0},
        {"a shell is no application",
         0,
         "アプリケーションを選択して開く...",
         {fw::DialogAnswer::Choose("/bin/sh")},
         1,
         0,
         0,
         0},
        {"editing without a tag editor is not offered", 0, "情報を編集する...", {}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counters and recorded calls start at zero for each case, so every expected number
        // belongs to one action alone.
        fw::ResetBeepCount();
        revealer->revealed.clear();
        opener->opened.clear();
        launcher->requests.clear();
        w.ConvFileList->SetListIndex(c.row);
        // The menu is answered through the same script as the dialogs, so its answer goes in first
        // and the chooser's after it. The four entries are offered even when no row is selected.
        fw::DialogScript::Push(fw::DialogAnswer::Press(c.item).Expect([](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Buttons, (Strings{"Finderで表示...", "QuickTime Playerで開く...",
                                          "アプリケーションを選択して開く...", "情報を編集する..."}));
        }));
        for (const auto &a : c.more)
            fw::DialogScript::Push(a);
        w.ConvFileList->OpenContextualMenu(4, 4);
        EXPECT_EQ(fw::DialogScript::Pending(), 0);
        EXPECT_EQ(fw::BeepCount(), c.beeps);
        EXPECT_EQ(revealer->revealed.size(), c.reveals);
        EXPECT_EQ(opener->opened.size(), c.opens);
        EXPECT_EQ(launcher->requests.size(), c.launches);
    }
    EXPECT_EQ(w.mFile.size(), 2u);
    // Builds the menu without showing it, to see what the list of labels can't tell: the separator
    // at index 3 and the disabled last item. Four entries and the separator make five.
    fw::MenuItem menu;
    EXPECT_FALSE(w.ConvFileList_ConstructContextualMenu(menu, 0, 0));
    ASSERT_EQ(menu.Count(), 5);
    EXPECT_TRUE(menu.Item(3)->IsSeparator());
    EXPECT_FALSE(menu.Item(4)->Enabled()) << "no tag editor to edit the information in";

    // The loop above only counted calls; from here on the exact arguments matter. The opener
    // receives a file URL, the launcher the plain path together with the application.
    w.ConvFileList->SetListIndex(0);
    fw::DialogScript::Push(fw::DialogAnswer::Press("Finderで表示..."));
    w.ConvFileList->OpenContextualMenu(4, 4);
    EXPECT_EQ(revealer->revealed, Strings{input});
    fw::DialogScript::Push(fw::DialogAnswer::Press("QuickTime Playerで開く..."));
    w.ConvFileList->OpenContextualMenu(4, 4);
    EXPECT_EQ(opener->opened, Strings{desktop::FileURL(input)});
    fw::DialogScript::Push(fw::DialogAnswer::Press("アプリケーションを選択して開く..."));
    fw::DialogScript::Push(fw::DialogAnswer::Choose(player));
    w.ConvFileList->OpenContextualMenu(4, 4);
    ASSERT_EQ(launcher->requests.size(), 1u);
    EXPECT_EQ(launcher->requests[0].application, player);
    EXPECT_EQ(launcher->requests[0].document, input);
    EXPECT_FALSE(launcher->requests[0].inBackground);
}

TEST_F(AppQueueEditingTest, TheTagEditorTakesTheJobOutAndPutsItBackAtItsRow) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    w.ConvFileList->SetListIndex(1);
    // No handler is set yet, so the job must not be taken out: nobody would put it back.
    w.ConvFileList_DoubleClick();
    EXPECT_EQ(w.mFile.size(), 3u) << "without a tag editor the job stays queued";

    std::vector<std::pair<std::string, std::int32_t>> handed;
    // The handler receives the job and the row it had. By then both the job and its row are gone
    // from the window, so with three queued the list shows two, and putting them back is up to the
    // handler.
    TagEditorLink::SetHandler([&](std::shared_ptr<CConvSetting> job, std::int32_t row) {
        handed.emplace_back(fs::path(job->InputFile).filename().string(), row);
        EXPECT_EQ(w.FindNumWithID(job->myID), -1) << "out of the queue while edited";
        EXPECT_EQ(w.ConvFileList->ListCount(), 2);
        // What the editor's OK does: the job at the end, its row where it was.
        job->mTitle = "edited";
        // The job goes to the end while its row returns to its place, so the jobs are now a, c, b
        // against rows a, b, c. From here on only the id links them.
        w.mFile.push_back(job);
        w.ConvFileList->InsertRow(row, "");
        // The last column has to carry the job's id, because removing and applying again look the
        // job up by it.
        const std::string cells[] = {"b.mov", job->mTitle, "", "", "", "", "", std::to_string(job->myID)};
        for (int c = 0; c < 8; ++c)
            w.ConvFileList->SetCell(row, c, cells[c]);
    });
    w.ConvFileList->SetListIndex(1);
    w.ConvFileList_DoubleClick();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (std::pair<std::string, std::int32_t>{"b.mov", 1}));
    EXPECT_EQ(column(w, 0), (Strings{"a.mov", "b.mov", "c.mov"}));
    // The second column shows the title. The edited one appears in the middle row, with its
    // neighbours untouched.
    EXPECT_EQ(column(w, 1), (Strings{"a", "edited", "c"}));
    EXPECT_EQ(fs::path(w.mFile.back()->InputFile).filename(), "b.mov");

    // The contextual item does the same; after it, removing row 1 removes b.
    w.ConvFileList->SetListIndex(1);
    fw::DialogScript::Push(fw::DialogAnswer::Press("情報を編集する..."));
    w.ConvFileList->OpenContextualMenu(4, 4);
    EXPECT_EQ(handed.size(), 2u);
    w.ConvFileList->SetListIndex(1);
    w.FileDelBB->Push();
    EXPECT_EQ(column(w, 0), (Strings{"a.mov", "c.mov"}));
    // Checks the job array too. A removal going by row number would have taken c's job and left
    // b's behind.
    for (const auto &job : w.mFile)
        EXPECT_NE(fs::path(job->InputFile).filename(), "b.mov");

    w.ConvFileList->SetListIndex(-1);
    w.ConvFileList_DoubleClick();
    EXPECT_EQ(handed.size(), 2u) << "no row selected";
}

TEST_F(AppQueueEditingTest, TheFileButtonQueuesTheChosenFileAndRecordsIt) {
    cWin &w = openWindow();
    const fw::FolderItem chosen = file("picked.mov");
    // Counts are compared with this starting value, so the test doesn't depend on what the recent
    // list already holds.
    const std::int32_t recentBefore = Globals::gRecent->Count();
    // Cancelling comes first, while the window is still untouched: no file is remembered, queued
    // or recorded.
    fw::DialogScript::Push(fw::DialogAnswer::Cancel());
    w.FileSelBB->Push();
    EXPECT_FALSE(w.InputFolderItem.has_value());
    EXPECT_EQ(w.ConvFileList->ListCount(), 0);
    EXPECT_EQ(Globals::gRecent->Count(), recentBefore);

    fw::DialogScript::Push(fw::DialogAnswer::Choose(chosen.POSIXPath()));
    w.FileSelBB->Push();
    EXPECT_EQ(column(w, 0), Strings{"picked.mov"});
    ASSERT_TRUE(w.InputFolderItem.has_value());
    EXPECT_EQ(w.InputFolderItem->POSIXPath(), chosen.POSIXPath());
    EXPECT_EQ(Globals::gRecent->Count(), recentBefore + 1);
    // The file just chosen is expected at index 1, not 0.
    EXPECT_EQ(Globals::gRecent->mResent[1]->POSIXPath(), chosen.POSIXPath());
}

} // namespace
} // namespace apptest
