// The preferences window: the ffmpeg list from the search, the checks of
// "閉じる", the values stored and written, and the search stopped on closing.
#include "tests/support/AppTestSupport.h"

#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"
#include "settingsui/PreferWindow.h"

#include <QTest>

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
            if (onFolder_)
                o.onFolder = onFolder_;
        };
    }
    void TearDown() override {
        PreferWindow::SearchOptionsHook = {};
        AppStartedTest::TearDown();
    }
    void program(const std::string &rel) {
        writeFile(tree_ / rel, "#!/bin/sh\n");
        fs::permissions(tree_ / rel, fs::perms::owner_all);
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
    std::function<void(const std::string &, const std::stop_token &)> onFolder_;
};

TEST_F(PreferWindowTest, ListsTheProgramsFoundAndTicksTheStoredChoice) {
    program("a/ffmpeg");
    program("b/ffmpeg");
    program("Other/cores/ffmpeg");
    program("Tool.app/Contents/MacOS/ffmpeg");
    writeFile(tree_ / "src" / "ffmpeg.c", "");
    Globals::gPref->ffmpegPath = (tree_ / "b" / "ffmpeg").string();

    auto w = openWindow();
    EXPECT_EQ(w->Title(), "環境設定");
    EXPECT_EQ(rows(*w), (std::vector<std::string>{
                            "Clipmoriのffmpeg [ ] /programs/Other/cores/ffmpeg",
                            "Toolのffmpeg [ ] /programs/Tool.app/Contents/MacOS/ffmpeg",
                            "ffmpeg [ ] /programs/a/ffmpeg",
                            "ffmpeg [x] /programs/b/ffmpeg",
                        }))
        << "the package's own cores/ffmpeg is left out";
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
        ASSERT_EQ(w->list->ListCount(), 3);
        w->UseOtherFFmpegCB->SetValue(c.useOther);
        for (int row : c.ticked)
            w->list->SetCellCheck(row, 0, true);
        w->RecentEF->SetText("12abc");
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

TEST_F(PreferWindowTest, TheRecentCountIsReadAsANumber) {
    struct Case {
        std::string typed;
        std::int32_t stored;
        std::int32_t listed; // entries the recent list keeps
    };
    const Case cases[] = {{"12abc", 12, 1}, {"abc", 0, 0}, {"", 0, 0}, {"-5", -5, 0}, {"7", 7, 1}};
    writeFile(root() / "one.mov", "");
    Globals::gRecent->SetFile(fw::FolderItem::FromPath((root() / "one.mov").string()));
    for (const Case &c : cases) {
        auto w = openWindow();
        w->RecentEF->SetText(c.typed);
        w->PushButton1->Push();
        EXPECT_EQ(Globals::gPref->mRecentCount, c.stored) << c.typed;
        ASSERT_TRUE(Globals::gRecent->WriteData());
        ResentFileClass reread("Vidmori");
        reread.ReadData();
        EXPECT_EQ(reread.Count(), c.listed) << c.typed;
        // Reopening shows the count entered.
        EXPECT_EQ(PreferWindow::Shared()->RecentEF->Text(), std::to_string(c.stored));
        PreferWindow::Release();
    }
}

TEST_F(PreferWindowTest, FoldersProgramsByHandAndTheSelectedPath) {
    writeFile(tree_ / "notes.txt", "not a program");
    auto w = openWindow();
    EXPECT_EQ(w->list->ListCount(), 0);

    // A file chosen by hand skips every filter, even twice.
    for (int i = 0; i < 2; ++i) {
        fw::DialogScript::Push(DialogAnswer::Choose((tree_ / "notes.txt").string()));
        w->PushButton5->Push();
    }
    fw::DialogScript::Push(DialogAnswer::Cancel());
    w->PushButton5->Push();
    ASSERT_EQ(w->list->ListCount(), 2);
    EXPECT_EQ(w->list->Cell(1, 0), "notes.txt");
    EXPECT_FALSE(w->list->CellCheck(1, 0));
    w->list->SetListIndex(1);
    EXPECT_EQ(w->PathEF->Text(), (tree_ / "notes.txt").string());
    w->list->SetListIndex(-1);
    EXPECT_EQ(w->PathEF->Text(), (tree_ / "notes.txt").string());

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
    EXPECT_EQ(Globals::gPref->ffmpegPath, (tree_ / "notes.txt").string());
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
    // The window manager's close does what "閉じる" does.
    fw::DialogScript::Push(DialogAnswer::Ok());
    w->Close();
    EXPECT_FALSE(w->Closed());
    fs::remove(preferencesFolder() / "Vidmori.prf");
    w->Close();
    EXPECT_TRUE(w->Closed());
}

TEST_F(PreferWindowTest, ClosingTheWindowStopsTheSearchAtOnce) {
    program("a/ffmpeg");
    program("hold/ffmpeg");
    program("z/ffmpeg");
    std::atomic<bool> held{false};
    onFolder_ = [&](const std::string &folder, const std::stop_token &stop) {
        if (folder != (tree_ / "hold").string())
            return;
        held = true;
        while (!stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto w = PreferWindow::Shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10000));
    EXPECT_TRUE(w->Searching());
    // The row found before the hold is shown while the search goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->list->ListCount() == 1; }, 5000));

    const auto start = std::chrono::steady_clock::now();
    w->PushButton1->Push();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(w->Closed());
    EXPECT_LT(took, std::chrono::milliseconds(200));
    QTest::qWait(20);
    EXPECT_EQ(w->list->ListCount(), 1) << "nothing is added after closing";
}

} // namespace
} // namespace apptest
