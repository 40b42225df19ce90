// The preferences window: the ffmpeg list from the search, the checks of
// "閉じる", the values stored and written, and the search stopped on closing.
#include "tests/support/AppTestSupport.h"

#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"
#include "settingsui/PreferWindow.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/OtherUser.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace apptest {
namespace {

using fw::DialogAnswer;
const char *const kOneOnly = "使用するffmpegをひとつだけ選択して下さい...";

class PreferWindowTest : public AppStartedTest {
protected:
    void SetUp() override {
        AppStartedTest::SetUp();
        if (HasFatalFailure())
            return;
        tree_ = root() / "programs";
        PreferWindow::SearchOptionsHook = [this](FFmpegSearch::Options &o) {
            o.roots = {{tree_.string(), 6}, {package().parent_path().string(), 3}};
            o.limits.timeLimit = timeLimit_;
            if (onFolder_)
                o.onFolder = onFolder_;
        };
    }
    void TearDown() override {
        PreferWindow::SearchOptionsHook = {};
        AppStartedTest::TearDown();
    }
    // A program that runs as an ffmpeg.
    void program(const std::string &rel) { ASSERT_TRUE(vmtest::copyOfFFmpeg(tree_ / rel)); }
    // One that does not: a script that says it is one.
    void script(const std::string &rel) {
        writeFile(tree_ / rel, "#!/bin/sh\necho 'ffmpeg version 9'\n");
        fs::permissions(tree_ / rel, fs::perms::owner_all);
    }
    // Chooses file with the upper "参照" and waits for its check; then: the
    // answer to a message that follows.
    void chooseByHand(PreferWindow &w, const fs::path &file, std::optional<DialogAnswer> then = {}) {
        fw::DialogScript::Push(DialogAnswer::Choose(file.string()));
        if (then)
            fw::DialogScript::Push(*then);
        w.PushButton5->Push();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.CheckingByHand(); }, 10000));
        EXPECT_TRUE(w.PushButton5->Enabled());
    }
    // The window opened as File > 環境設定 does, once its search has ended.
    std::shared_ptr<PreferWindow> openWindow() {
        auto w = PreferWindow::Shared();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->Searching(); }, 10000));
        return w;
    }
    std::vector<std::string> rows(const PreferWindow &w) {
        std::vector<std::string> r;
        for (int i = 0; i < w.list->ListCount(); ++i)
            r.push_back(w.list->Cell(i, 0) + (w.list->CellCheck(i, 0) ? " [x] " : " [ ] ") +
                        w.list->Cell(i, 1).substr(root().string().size()));
        return r;
    }

    fs::path tree_;
    std::chrono::milliseconds timeLimit_{60000};
    std::function<void(const std::string &, const std::stop_token &)> onFolder_;
};

TEST_F(PreferWindowTest, ListsTheProgramsFoundAndTicksTheStoredChoice) {
    program("a/ffmpeg");
    program("b/ffmpeg");
    program("Other/cores/ffmpeg");
    program("Tool.app/Contents/MacOS/ffmpeg");
    writeFile(tree_ / "src" / "ffmpeg.c", "");
    script("text/ffmpeg");
    Globals::gPref->ffmpegPath = (tree_ / "b" / "ffmpeg").string();

    auto w = openWindow();
    EXPECT_EQ(w->Title(), "環境設定");
    EXPECT_EQ(rows(*w), (std::vector<std::string>{
                            "ffmpeg [x] /programs/b/ffmpeg",
                            "ffmpeg [ ] /programs/Other/cores/ffmpeg",
                            "Toolのffmpeg [ ] /programs/Tool.app/Contents/MacOS/ffmpeg",
                            "ffmpeg [ ] /programs/a/ffmpeg",
                        }))
        << "the stored choice first and once; the package's own cores/ffmpeg and the script are left out; "
           "a copy of a package is no package of this program's";
    EXPECT_EQ(w->SearchST->Text(), "検索が終わりました：ffmpegが4個見つかりました");
}

// Opening the window starts none of the programs the search finds; only the
// one chosen by hand runs. A program another user can change is not listed,
// not kept ticked as the stored choice, not taken by hand (nor started), and
// "閉じる" refuses it.
TEST_F(PreferWindowTest, OpeningRunsNothingAndProgramsOthersCanChangeAreRefused) {
    const auto plant = [&](const std::string &rel, fs::perms added) {
        const fs::path p = tree_ / rel;
        fs::create_directories(p.parent_path());
        fs::copy_file(VM_PLANTED_PROGRAM, p);
        fs::permissions(p, fs::perms::owner_all | added);
        // Write for a group with other members (not the user's private group).
        if ((added & fs::perms::group_write) != fs::perms::none)
            vmtest::GiveToGroup(p, vmtest::kOtherGroup);
        return p;
    };
    const fs::path planted = plant("planted/ffmpeg", fs::perms::none);
    const fs::path shared = plant("shared/ffmpeg", fs::perms::group_write);
    const fs::path open = plant("open/ffmpeg", fs::perms::others_write);
    const auto refusal = [](const fs::path &p) {
        return DialogAnswer::Ok().Expect([p](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text, "「" + p.string() + "」はffmpegとして使えません...\n「" + p.string() +
                                  "」は他のユーザーも書き込めます");
        });
    };
    Globals::gPref->ffmpegUseOther = true;
    Globals::gPref->ffmpegPath = shared.string();

    fw::DialogScript::Push(refusal(shared));
    auto w = openWindow();
    EXPECT_EQ(rows(*w), (std::vector<std::string>{"ffmpeg [ ] /programs/shared/ffmpeg",
                                                  "ffmpeg [ ] /programs/planted/ffmpeg"}));
    for (const fs::path &p : {planted, shared, open})
        EXPECT_FALSE(fs::exists(p.string() + ".ran")) << p << " was started by opening the window";

    // Ticked again, the stored choice is refused by 閉じる.
    w->list->SetCellCheck(0, 0, true);
    fw::DialogScript::Push(refusal(shared));
    w->PushButton1->Push();
    EXPECT_FALSE(w->Closed());

    chooseByHand(*w, open, refusal(open));
    EXPECT_FALSE(fs::exists(open.string() + ".ran")) << "a program others can change was started";
    chooseByHand(*w, planted);
    EXPECT_TRUE(fs::exists(planted.string() + ".ran")) << "the program chosen by hand is asked";
    ASSERT_EQ(w->list->ListCount(), 3);
    w->list->SetCellCheck(0, 0, false);
    w->list->SetCellCheck(2, 0, true);
    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(Globals::gPref->ffmpegPath, planted.string());
}

// The choice is judged by the path it resolves to: another user's link or
// folder on the way refuses it at opening, at "参照" (before anything is
// started) and at "閉じる"; what passes is started and stored by its resolved
// path, so a link swapped later changes nothing.
TEST_F(PreferWindowTest, TheChoiceIsJudgedAndStoredByWhatWillRun) {
    const fs::path mine = tree_ / "mine" / "ffmpeg";
    fs::create_directories(mine.parent_path());
    fs::copy_file(VM_PLANTED_PROGRAM, mine);
    const fs::path shared = root() / "shared";
    fs::create_directories(shared / "atk");
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    vmtest::GiveToOtherUser(shared / "atk");
    const fs::path theirLink = shared / "ffmpeg";
    fs::create_symlink(mine, theirLink);
    vmtest::GiveToOtherUser(theirLink);
    fs::create_directory_symlink(mine.parent_path(), shared / "atk" / "bin");
    const fs::path theirFolder = shared / "atk" / "bin" / "ffmpeg";
    const fs::path ownLink = root() / "links" / "ffmpeg";
    fs::create_directories(ownLink.parent_path());
    fs::create_symlink(mine, ownLink);
    const auto refusal = [](const fs::path &p, const std::string &why) {
        return DialogAnswer::Ok().Expect([=](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text, "「" + p.string() + "」はffmpegとして使えません...\n" + why);
        });
    };
    const std::string theirLinkWhy = "「" + theirLink.string() + "」は他のユーザーのものです";

    // Stored before it was judged so: shown as stored, unticked; the program
    // it leads to is listed on its own row.
    Globals::gPref->ffmpegUseOther = true;
    Globals::gPref->ffmpegPath = theirLink.string();
    fw::DialogScript::Push(refusal(theirLink, theirLinkWhy));
    auto w = openWindow();
    EXPECT_EQ(rows(*w),
              (std::vector<std::string>{"ffmpeg [ ] /shared/ffmpeg", "ffmpeg [ ] /programs/mine/ffmpeg"}));
    w->list->SetCellCheck(0, 0, true);
    fw::DialogScript::Push(refusal(theirLink, theirLinkWhy));
    w->PushButton1->Push();
    EXPECT_FALSE(w->Closed());

    chooseByHand(*w, theirLink, refusal(theirLink, theirLinkWhy));
    chooseByHand(*w, theirFolder,
                 refusal(theirFolder, "「" + (shared / "atk").string() + "」は他のユーザーのものです"));
    EXPECT_FALSE(fs::exists(mine.string() + ".ran")) << "a refused choice was started";
    chooseByHand(*w, ownLink);
    EXPECT_TRUE(fs::exists(mine.string() + ".ran")) << "the resolved program is the one asked";
    EXPECT_FALSE(fs::exists(ownLink.string() + ".ran")) << "the name picked was started";
    // The program it leads to is listed already: that row is selected, no second one added.
    ASSERT_EQ(rows(*w).size(), 2u);
    EXPECT_EQ(rows(*w)[1], "ffmpeg [ ] /programs/mine/ffmpeg");
    EXPECT_EQ(w->list->ListIndex(), 1);
    w->list->SetCellCheck(0, 0, false);
    w->list->SetCellCheck(1, 0, true);
    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(Globals::gPref->ffmpegPath, mine.string());
    PreferWindow::Release();

    // A link of the user's own that was stored as it was: its row, and so
    // what "閉じる" stores, is the program it leads to.
    Globals::gPref->ffmpegPath = ownLink.string();
    w = openWindow();
    EXPECT_EQ(rows(*w), (std::vector<std::string>{"ffmpeg [x] /programs/mine/ffmpeg"}));
    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(Globals::gPref->ffmpegPath, mine.string());
}

// As built, the package's own ffmpeg is a link to the system's: the search
// meets it under both names and lists neither, and says so.
TEST_F(PreferWindowTest, TheSearchSaysWhenItFoundOnlyThePackagesOwn) {
    program("system/ffmpeg");
    // Where the search does not look.
    const fs::path far = root() / "far" / "from" / "the" / "search" / "ffmpeg";
    ASSERT_TRUE(vmtest::copyOfFFmpeg(far));
    const fs::path own = package() / "cores" / "ffmpeg";
    struct Case {
        const char *name;
        bool linked; // the package's ffmpeg leads to system/ffmpeg
        bool useOther;
        std::string stored; // ffmpegPath
        int rows;
        std::string state;
    };
    const Case cases[] = {
        {"the package's in use", true, false, own.string(), 0,
         "検索が終わりました：パッケージのffmpegを使用中。ほかは見つかりませんでした"},
        {"another in use", true, true, far.string(), 1,
         "検索が終わりました：パッケージのffmpegのほかには見つかりませんでした"},
        {"no package ffmpeg", false, false, "", 0, "検索が終わりました：ffmpegは見つかりませんでした"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(own);
        if (c.linked)
            fs::create_symlink(tree_ / "system" / "ffmpeg", own);
        else
            fs::remove_all(tree_ / "system");
        Globals::gPref->ffmpegUseOther = c.useOther;
        Globals::gPref->ffmpegPath = c.stored;
        auto w = openWindow();
        EXPECT_EQ(w->SearchST->Text(), c.state);
        EXPECT_EQ(w->list->ListCount(), c.rows);
        // The line fits the window.
        EXPECT_LE(w->SearchST->Widget()->sizeHint().width(), w->SearchST->Widget()->width());
        PreferWindow::Release();
    }
}

TEST_F(PreferWindowTest, TheChoiceKeepsItsRowWhateverTheSearchFinds) {
    // The choice lies where the search does not look.
    ASSERT_TRUE(vmtest::copyOfFFmpeg(root() / "far" / "from" / "the" / "search" / "ffmpeg"));
    program("a/ffmpeg");
    program("hold/ffmpeg");
    struct Case {
        const char *name;
        bool hold; // the search is still running when 閉じる is pressed
        std::chrono::milliseconds limit;
        std::string state; // the search's line at that time
        int rows;
    };
    const Case cases[] = {
        {"still searching", true, std::chrono::milliseconds(60000), "ffmpegを検索しています...", 2},
        {"stopped at the time limit", false, std::chrono::milliseconds(0),
         "時間切れで検索を打ち切りました（0個）。ほかは「参照」で加えて下さい", 1},
        {"found", false, std::chrono::milliseconds(60000), "検索が終わりました：ffmpegが2個見つかりました",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Globals::gPref->ffmpegUseOther = true;
        Globals::gPref->ffmpegPath = (root() / "far" / "from" / "the" / "search" / "ffmpeg").string();
        timeLimit_ = c.limit;
        std::atomic<bool> held{false};
        onFolder_ = [&](const std::string &folder, const std::stop_token &stop) {
            if (!c.hold || folder != (tree_ / "hold").string())
                return;
            held = true;
            vmtest::WaitUntil([&] { return stop.stop_requested(); });
        };
        auto w = PreferWindow::Shared();
        if (c.hold) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return held.load() && w->list->ListCount() == c.rows; }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Searching(); }, 10000));
        }
        EXPECT_EQ(w->SearchST->Text(), c.state);
        EXPECT_EQ(w->list->ListCount(), c.rows);
        EXPECT_EQ(rows(*w).front(), "ffmpeg [x] /far/from/the/search/ffmpeg");
        EXPECT_TRUE(w->UseOtherFFmpegCB->Value());
        w->PushButton1->Push();
        EXPECT_TRUE(w->Closed()) << "closing works with the choice the window opened with";
        EXPECT_EQ(Globals::gPref->ffmpegPath,
                  (root() / "far" / "from" / "the" / "search" / "ffmpeg").string());
        PreferWindow::Release();
        onFolder_ = {};
    }
}

TEST_F(PreferWindowTest, ClosingChecksTheChoiceAndStoresEverything) {
    program("a/ffmpeg");
    program("b/ffmpeg");
    program("c/ffmpeg");
    const std::string oldPath = Globals::gPref->ffmpegPath;
    struct Case {
        const char *name;
        bool useOther;
        std::vector<int> ticked;
        bool refused;
        std::string path; // stored ffmpegPath ("" : unchanged)
    };
    const Case cases[] = {
        {"two ticked", true, {0, 2}, true, ""},
        {"none ticked", true, {}, true, ""},
        {"one ticked", true, {1}, false, "/programs/b/ffmpeg"},
        {"box off: the ticks do not count", false, {0, 2}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Globals::gPref->ffmpegPath = oldPath;
        Globals::gPref->ffmpegUseOther = !c.useOther;
        Globals::gPref->mRecentCount = 30;
        auto w = openWindow();
        // Opened with another ffmpeg in use, the choice (here the package's own) keeps a row.
        const int kept = Globals::gPref->ffmpegUseOther ? 1 : 0;
        ASSERT_EQ(w->list->ListCount(), 3 + kept);
        w->UseOtherFFmpegCB->SetValue(c.useOther);
        for (int row : c.ticked)
            w->list->SetCellCheck(kept + row, 0, true);
        w->RecentEF->SetText("12");
        if (c.refused)
            fw::DialogScript::Push(
                DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) { EXPECT_EQ(r.Text, kOneOnly); }));
        w->PushButton1->Push();
        EXPECT_EQ(w->Closed(), !c.refused);
        EXPECT_EQ(Globals::gPref->mRecentCount, c.refused ? 30 : 12) << "nothing is stored while refused";
        EXPECT_EQ(Globals::gPref->ffmpegUseOther, c.refused ? !c.useOther : c.useOther);
        EXPECT_EQ(Globals::gPref->ffmpegPath, c.path.empty() ? oldPath : root().string() + c.path);
        if (c.refused) {
            PreferWindow::Release();
            continue;
        }
        // What was stored is in the file.
        PreferClass reread;
        reread.ReadData();
        EXPECT_EQ(reread.ffmpegUseOther, c.useOther);
        EXPECT_EQ(reread.ffmpegPath, Globals::gPref->ffmpegPath);
        EXPECT_EQ(reread.mRecentCount, 12);
    }
}

// Return (outside a multi-line field) presses "閉じる", which stores; Escape
// and the window manager's close leave the preferences and their file as the
// window found them, whatever the controls were changed to.
TEST_F(PreferWindowTest, ReturnStoresEscapeAndTheWindowManagersCloseDoNot) {
    program("a/ffmpeg");
    const auto key = [](Qt::Key k, std::function<QWidget *(PreferWindow &)> focus) {
        return [k, focus](PreferWindow &w) {
            QWidget *target = focus(w);
            target->setFocus();
            QTest::keyClick(target, k);
        };
    };
    struct Case {
        const char *what;
        std::function<void(PreferWindow &)> leave;
        bool closes;
        bool stores;
    };
    const Case cases[] = {
        {"Return in the count field",
         key(Qt::Key_Return, [](PreferWindow &w) { return w.RecentEF->Widget(); }), true, true},
        {"Enter on the list", key(Qt::Key_Enter, [](PreferWindow &w) { return w.list->Widget(); }), true,
         true},
        {"Escape on the list", key(Qt::Key_Escape, [](PreferWindow &w) { return w.list->Widget(); }), true,
         false},
        {"Escape in the count field",
         key(Qt::Key_Escape, [](PreferWindow &w) { return w.RecentEF->Widget(); }), true, false},
        {"Escape on a button", key(Qt::Key_Escape, [](PreferWindow &w) { return w.PushButton4->Widget(); }),
         true, false},
        {"Escape in the path field", key(Qt::Key_Escape, [](PreferWindow &w) { return w.PathEF->Widget(); }),
         true, false},
        {"the window manager's close", [](PreferWindow &w) { w.Widget()->close(); }, true, false},
        {"Return in the path field is a new line",
         key(Qt::Key_Return, [](PreferWindow &w) { return w.PathEF->Widget(); }), false, false},
    };
    const fs::path file = preferencesFolder() / "Vidmori.prf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Globals::gPref->mRecentCount = 30;
        Globals::gPref->ffmpegUseOther = false;
        ASSERT_TRUE(Globals::gPref->WriteData());
        const std::string path = Globals::gPref->ffmpegPath;
        const std::string written = readFile(file);
        auto w = openWindow();
        w->Show();
        EXPECT_TRUE(w->PushButton1->Default());
        // A wrong tick and a count that would be stored.
        ASSERT_EQ(w->list->ListCount(), 1);
        w->UseOtherFFmpegCB->SetValue(true);
        w->list->SetCellCheck(0, 0, true);
        w->RecentEF->SetText("12");
        c.leave(*w);
        EXPECT_EQ(w->Closed(), c.closes);
        EXPECT_EQ(Globals::gPref->mRecentCount, c.stores ? 12 : 30);
        EXPECT_EQ(Globals::gPref->ffmpegUseOther, c.stores);
        EXPECT_EQ(Globals::gPref->ffmpegPath, c.stores ? (tree_ / "a" / "ffmpeg").string() : path);
        if (!c.stores) {
            EXPECT_EQ(readFile(file), written) << "the preferences file was written";
        }
        PreferWindow::Release();
    }
}

TEST_F(PreferWindowTest, TabWalksTheControlsInTheirOrderOnScreen) {
    auto w = openWindow();
    w->Show();
    const std::vector<fw::Control *> order = {w->UseOtherFFmpegCB, w->PushButton5,     w->list,
                                              w->PathEF,           w->RecentEF,        w->EditField1,
                                              w->PushButton4,      w->BevelButton1,    w->RmAddedFileCB,
                                              w->PushButton1,      w->UseOtherFFmpegCB};
    w->Widget()->activateWindow();
    order.front()->Widget()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == order.front()->Widget(); }));
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]->Widget()) << "step " << i;
    }
}

TEST_F(PreferWindowTest, TheRecentCountIsTheLeadingNumberInItsRange) {
    const std::string refused = "「最近使った項目の記録数」には、0から1000までの数を入れて下さい...";
    struct Case {
        std::string typed;
        std::optional<std::int32_t> stored; // none: refused, the window stays
        std::int32_t listed;                // entries the recent list keeps
    };
    const Case cases[] = {{"7", 7, 1},
                          {" 12 ", 12, 1},
                          {"１２", 12, 1},
                          {"0", 0, 0},
                          {"1000", 1000, 1},
                          {"12abc", 12, 1},
                          {"1.5", 1, 1},
                          {"abc", std::nullopt, 0},
                          {"", std::nullopt, 0},
                          {"-5", std::nullopt, 0},
                          {"1001", std::nullopt, 0},
                          {"1000.5", std::nullopt, 0},
                          {"99999999999", std::nullopt, 0},
                          {"x12", std::nullopt, 0}};
    writeFile(root() / "one.mov", "");
    Globals::gRecent->SetFile(fw::FolderItem::FromPath((root() / "one.mov").string()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Globals::gPref->mRecentCount = 30;
        auto w = openWindow();
        w->RecentEF->SetText(c.typed);
        if (!c.stored)
            fw::DialogScript::Push(
                DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) { EXPECT_EQ(r.Text, refused); }));
        w->PushButton1->Push();
        EXPECT_EQ(w->Closed(), c.stored.has_value());
        EXPECT_EQ(Globals::gPref->mRecentCount, c.stored.value_or(30)) << "nothing is stored while refused";
        if (!c.stored) {
            PreferWindow::Release();
            continue;
        }
        ASSERT_TRUE(Globals::gRecent->WriteData());
        ResentFileClass reread("Vidmori");
        reread.ReadData();
        EXPECT_EQ(reread.Count(), c.listed);
        // Reopening shows the count entered.
        EXPECT_EQ(PreferWindow::Shared()->RecentEF->Text(), std::to_string(*c.stored));
        PreferWindow::Release();
    }
}

TEST_F(PreferWindowTest, FoldersProgramsByHandAndTheSelectedPath) {
    writeFile(tree_ / "notes.txt", "not a program");
    script("text/ffmpeg");
    ASSERT_TRUE(vmtest::copyOfFFmpeg(root() / "mine" / "encoder"));
    auto w = openWindow();
    EXPECT_EQ(w->list->ListCount(), 0);

    // Only a file that runs as an ffmpeg is taken; any name will do, and the
    // same program twice.
    for (const fs::path &refused : {tree_ / "notes.txt", tree_ / "text" / "ffmpeg"})
        chooseByHand(*w, refused, DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text,
                      "「" + refused.string() + "」はffmpegとして動かないため、リストに加えませんでした...");
        }));
    EXPECT_EQ(w->list->ListCount(), 0);
    for (int i = 0; i < 2; ++i)
        chooseByHand(*w, root() / "mine" / "encoder");
    fw::DialogScript::Push(DialogAnswer::Cancel());
    w->PushButton5->Push();
    EXPECT_FALSE(w->CheckingByHand());
    ASSERT_EQ(w->list->ListCount(), 2);
    EXPECT_EQ(w->list->Cell(1, 0), "encoder");
    EXPECT_FALSE(w->list->CellCheck(1, 0));
    const std::string mine = (root() / "mine" / "encoder").string();
    w->list->SetListIndex(1);
    EXPECT_EQ(w->PathEF->Text(), mine);
    w->list->SetListIndex(-1);
    EXPECT_EQ(w->PathEF->Text(), mine);

    // The folder chooser, then the temporary folder; the field shows the last.
    fw::DialogScript::Push(DialogAnswer::Choose(tree_.string()));
    w->PushButton4->Push();
    EXPECT_EQ(w->EditField1->Text(), tree_.string());
    w->BevelButton1->Push();
    EXPECT_EQ(w->EditField1->Text(), fw::SpecialFolder::Temporary()->POSIXPath());
    w->UseOtherFFmpegCB->SetValue(true);
    w->list->SetCellCheck(0, 0, true);
    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(Globals::gPref->TempFolderPath, fw::SpecialFolder::Temporary()->POSIXPath());
    EXPECT_EQ(Globals::gPref->ffmpegPath, mine);
}

// "参照" on another name of a program listed already (a link to it, a linked
// folder on the way) adds no second row: that row is selected.
TEST_F(PreferWindowTest, AProgramPickedByAnotherNameIsListedOnce) {
    program("a/ffmpeg");
    ASSERT_TRUE(vmtest::copyOfFFmpeg(root() / "mine" / "encoder"));
    const fs::path links = root() / "elsewhere";
    fs::create_directories(links);
    fs::create_symlink(tree_ / "a" / "ffmpeg", links / "to-found");
    fs::create_directory_symlink(tree_ / "a", links / "folder");
    fs::create_symlink(root() / "mine" / "encoder", links / "to-mine");
    auto w = openWindow();
    const std::vector<std::string> found = {"ffmpeg [ ] /programs/a/ffmpeg"};
    ASSERT_EQ(rows(*w), found);
    chooseByHand(*w, root() / "mine" / "encoder");
    const std::vector<std::string> both = {"ffmpeg [ ] /programs/a/ffmpeg", "encoder [ ] /mine/encoder"};
    ASSERT_EQ(rows(*w), both);

    struct Case {
        const char *what;
        fs::path picked;
        int row;
    };
    const Case cases[] = {
        {"a link to a program found", links / "to-found", 0},
        {"a linked folder on the way", links / "folder" / "ffmpeg", 0},
        {"a link to a program picked by hand", links / "to-mine", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->list->SetListIndex(-1);
        chooseByHand(*w, c.picked);
        EXPECT_EQ(rows(*w), both);
        EXPECT_EQ(w->list->ListIndex(), c.row);
        EXPECT_EQ(w->PathEF->Text(), w->list->Cell(c.row, 1));
    }
}

// The line under the controls says why the work folder shown is not used as
// it is; looking makes nothing, and "閉じる" keeps the user's choice.
TEST_F(PreferWindowTest, TheWorkFolderLineSaysWhyAFolderIsNotUsed) {
    const std::string own = "vidmori-" + std::to_string(::geteuid());
    struct Case {
        std::string name;
        mode_t mode;
        uid_t owner;
        std::string refusal; // after the folder's name in brackets; "" when it is used
    };
    const std::vector<Case> cases = {
        {"mine", 0700, ::geteuid(), ""},
        {"open", 0777, ::geteuid(), "は他のユーザーも書き込めるフォルダです"},
        {"shared", 01777, ::geteuid(), ""},
        {"theirs", 0777, vmtest::kOtherUser, "は他のユーザーのものです"},
    };
    const fs::path top = fs::canonical(root());
    for (const Case &c : cases)
        vmtest::MakeFolderOf(top / c.name, c.mode, c.owner);
    // The stored folder is judged when the window opens.
    Globals::gPref->TempFolderPath = (top / "open").string();
    auto w = openWindow();
    EXPECT_EQ(w->WorkFolderST->Text().rfind("作業フォルダを使えません：", 0), 0u) << w->WorkFolderST->Text();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (top / c.name).string();
        fw::DialogScript::Push(DialogAnswer::Choose(path));
        w->PushButton4->Push();
        EXPECT_EQ(w->EditField1->Text(), path);
        std::string line;
        if (!c.refusal.empty())
            line =
                "作業フォルダを使えません：「" + path + "」" + c.refusal + "。既定の作業フォルダを使います";
        else if (c.mode & S_ISVTX)
            line = "「" + path + "」は共有のフォルダのため、その中の自分のフォルダ「" + own + "」を使います";
        EXPECT_EQ(w->WorkFolderST->Text(), line);
        EXPECT_EQ(w->WorkFolderST->TextColor(), c.refusal.empty() ? 0x000000u : 0xAA0000u);
        EXPECT_TRUE(fs::is_empty(path)) << "looking makes nothing";
    }
    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(Globals::gPref->TempFolderPath, (top / "theirs").string()) << "the user's choice is stored";
}

TEST_F(PreferWindowTest, AFailedWriteKeepsTheWindowOpen) {
    // A folder where the preferences file should be: it cannot be replaced.
    fs::remove(preferencesFolder() / "Vidmori.prf");
    fs::create_directories(preferencesFolder() / "Vidmori.prf");
    auto w = openWindow();
    fw::DialogScript::Push(DialogAnswer::Ok().Expect(
        [](const fw::DialogRequest &r) { EXPECT_EQ(r.Text, "環境設定を保存できませんでした..."); }));
    w->PushButton1->Push();
    EXPECT_FALSE(w->Closed());
    // The way out without storing.
    w->Close();
    EXPECT_TRUE(w->Closed());
}

// How quickly the search ends is measured by bench/ffmpeg-search.sh.
TEST_F(PreferWindowTest, ClosingTheWindowStopsTheSearch) {
    program("a/ffmpeg");
    program("hold/ffmpeg");
    program("z/ffmpeg");
    std::atomic<bool> held{false}, released{false};
    onFolder_ = [&](const std::string &folder, const std::stop_token &stop) {
        if (folder != (tree_ / "hold").string())
            return;
        held = true;
        vmtest::WaitUntil([&] { return stop.stop_requested(); });
        released = true;
    };
    auto w = PreferWindow::Shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10000));
    EXPECT_TRUE(w->Searching());
    // The row found before the hold is shown while the search goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->list->ListCount() == 1; }, 5000));

    w->PushButton1->Push();
    EXPECT_TRUE(w->Closed());
    EXPECT_TRUE(released) << "closing asked the search to stop and waited for it";
    // A fixed wait: the check is that no late hit reaches the list.
    QTest::qWait(20);
    EXPECT_EQ(w->list->ListCount(), 1) << "nothing is added after closing";
}

} // namespace
} // namespace apptest
