// Start-up: the package check, what start-up loads, the exit status of a
// failed check, and the hand-over of documents to a running instance.
#include "BuiltProgram.h"
#include "tests/support/AppTestSupport.h"

#include "app/SingleInstance.h"
#include "app/TransMenus.h"
#include "engine/run/cWinRunState.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"
#include "tests/support/OtherUser.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QTest>

#include <functional>
#include <optional>
#include <thread>

namespace apptest {
namespace {

const std::string kClipmoriMessage =
    "Clipmoriのファイルが正しくインストールされていないようです...\n"
    "Vidmoriに同梱の「インストール」のファイルを読んで正しくインストールして下さい...";
const std::string kFFmpegMessage =
    "マック用のffmpegのファイルが正しくインストールされていないようです...\n"
    "Vidmoriに同梱の「インストール」のファイルを読んで正しくインストールして下さい...";

class AppStartupTest : public AppTest {};

TEST_F(AppStartupTest, FailedCheckBeepsExplainsAndLoadsNothing) {
    struct Case {
        const char *what;
        bool withFFmpeg;
        std::string message;
    };
    for (const Case &c : std::vector<Case>{{"package missing", true, kClipmoriMessage},
                                           {"ffmpeg missing", false, kFFmpegMessage}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(package() / "cores");
        fs::remove_all(package() / "default_setting");
        if (c.what == std::string("ffmpeg missing")) {
            writeDefaultPresets(package() / "default_setting");
            writeFile(package() / "cores/a", "");
            writeFile(package() / "cores/b", "");
        }
        fw::ResetBeepCount();
        fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Kind, fw::DialogKind::MsgBox);
            EXPECT_EQ(r.Text, c.message);
        }));
        App app;
        EXPECT_FALSE(app.Event_Open());
        EXPECT_EQ(fw::BeepCount(), 1);
        EXPECT_FALSE(Globals::gPref);
        EXPECT_FALSE(Globals::gRecent);
        EXPECT_FALSE(MClipmori::cds);
        EXPECT_FALSE(fs::exists(preferencesFolder()));
    }
}

TEST_F(AppStartupTest, StartupLoadsPresetsPreferencesAndRecentListBeforeTheWindow) {
    writePackage();
    App app;
    ASSERT_TRUE(app.Event_Open());
    EXPECT_EQ(fw::BeepCount(), 0);
    ASSERT_TRUE(MClipmori::cds);
    EXPECT_EQ(MClipmori::cds->Count(), 2);
    ASSERT_TRUE(Globals::gPref);
    ASSERT_TRUE(Globals::gRecent);
    EXPECT_TRUE(fs::exists(preferencesFolder() / "Vidmori.prf"));
    EXPECT_TRUE(fs::exists(preferencesFolder() / "ResentFile.txt"));
    EXPECT_FALSE(Globals::MainWin);

    app.Event_NewDocument();
    ASSERT_TRUE(Globals::MainWin);
    EXPECT_TRUE(Globals::MainWin->Visible());
    EXPECT_TRUE(Globals::MainWinOpend);
    EXPECT_EQ(Globals::MainWin->mWinID, 1);
    EXPECT_EQ(Globals::MainWin->tclb->ListCount(), 3);
}

// A work folder another user owns stays the user's choice but is not worked
// in: the main window's log says why when it opens.
TEST_F(AppStartupTest, TheLogSaysWhyTheWorkFolderIsNotUsed) {
    writePackage();
    const fs::path theirs = root() / "theirs";
    vmtest::MakeFolderOf(theirs, 0777, vmtest::kOtherUser);
    {
        PreferClass pref;
        pref.ReadData();
        pref.TempFolderPath = theirs.string();
        ASSERT_TRUE(pref.WriteData());
    }
    App app;
    ASSERT_TRUE(app.Event_Open());
    app.Event_NewDocument();
    ASSERT_TRUE(Globals::MainWin);
    const std::string log = Globals::MainWin->LogEf->Text();
    EXPECT_NE(log.find("作業フォルダを使えません：「" + theirs.string() + "」は他のユーザーのものです"),
              std::string::npos)
        << log;
    EXPECT_EQ(Globals::gPref->TempFolderPath, theirs.string());
    EXPECT_TRUE(fs::is_empty(theirs));
}

// A file given at start runs its job at once: the main window's log says
// why the work folder is not used once, at start-up, not again when the
// job's lines are expanded.
TEST_F(AppStartupTest, WithAFileGivenAtStartTheLogSaysOnceWhyTheWorkFolderIsNotUsed) {
    writePackage();
    writePreset(package() / "default_setting" / "Transcoding_A.ini", "Type A", "説明A",
                {{"項目A1",
                  {"Command0=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" "
                   "\"<%OutputFile%>.m4a\"\""}}});
    const fs::path theirs = root() / "theirs";
    vmtest::MakeFolderOf(theirs, 0777, vmtest::kOtherUser);
    {
        PreferClass pref;
        pref.ReadData();
        pref.TempFolderPath = theirs.string();
        pref.AutoStart = true;
        ASSERT_TRUE(pref.WriteData());
    }
    const fs::path movie = root() / "media" / "clip.mov";
    writeFile(movie, "x");
    App app;
    ASSERT_TRUE(app.Event_Open());
    app.Event_OpenDocument(fw::FolderItem::FromPath(movie.string()));
    ASSERT_TRUE(Globals::MainWin);
    cWin &w = *Globals::MainWin;
    bool finished = false;
    w.RunState().jobFinished = [&](const CConvSetting &, const engine::ExpansionCache &cache) {
        finished = true;
        EXPECT_FALSE(cache.OutputFile.empty()) << "the job's lines were expanded";
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000)) << w.LogEf->Text();
    const std::string log = w.LogEf->Text();
    const std::string why = "作業フォルダを使えません：「" + theirs.string() + "」は他のユーザーのものです";
    const std::size_t first = log.find(why);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(why, first + why.size()), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(theirs));
}

TEST_F(AppStartupTest, HandOverMessagesDecodeOnlyWhenWhole) {
    using D = SingleInstance::DecodeState;
    const std::string whole = SingleInstance::Encode({"/a/b.mov", "", "/c/日本語.vjb"});
    struct Case {
        const char *what;
        std::string bytes;
        D expected;
    };
    std::string badCount = SingleInstance::Encode({});
    badCount[4] = '\x7f';
    const std::vector<Case> cases = {
        {"whole", whole, D::Complete},
        {"empty list", SingleInstance::Encode({}), D::Complete},
        {"cut short", whole.substr(0, whole.size() - 3), D::Incomplete},
        {"magic only", whole.substr(0, 2), D::Incomplete},
        {"other magic", "XXXX" + whole.substr(4), D::Malformed},
        {"bytes after the message", whole + "z", D::Malformed},
        {"absurd count", badCount, D::Malformed},
        {"over-long path", SingleInstance::Encode({std::string(70000, 'a')}), D::Malformed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        EXPECT_EQ(SingleInstance::Decode(c.bytes, paths), c.expected);
    }
    std::vector<std::string> paths;
    ASSERT_EQ(SingleInstance::Decode(whole, paths), D::Complete);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/b.mov", "", "/c/日本語.vjb"}));
}

TEST_F(AppStartupTest, ASecondInstanceHandsItsPathsToTheListeningOne) {
    SingleInstance first((root() / "runtime" / "instance").string());
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(first.Listen([&](std::vector<std::string> paths) { received.push_back(std::move(paths)); }));
    SingleInstance second(first.SocketPath());
    EXPECT_FALSE(second.Listen({})) << "a second listener on a live socket";

    bool handed = false;
    std::thread client([&] {
        handed = SingleInstance::HandOver(first.SocketPath(), {"/x/one.mov", "/x/two.vjb"});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 10000));
    client.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/x/one.mov", "/x/two.vjb"}));

    EXPECT_FALSE(SingleInstance::HandOver((root() / "runtime" / "nobody").string(), {"/x"}, 500));
}

TEST_F(AppStartupTest, NoPathsGoToAListenerOfAnotherUser) {
    // A listener on the hand-over name that does not run as the user the
    // sender expects (the expected user stands in for another user here).
    const QString name = QString::fromStdString((root() / "runtime" / "impostor").string());
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(name));
    EXPECT_FALSE(
        SingleInstance::HandOver(name.toStdString(), {"/x/secret.mov"}, 2000, SingleInstance::OwnUid() + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return impostor.hasPendingConnections(); }, 5000));
    QLocalSocket *peer = impostor.nextPendingConnection();
    // A fixed wait: the check is that nothing arrives.
    QTest::qWait(100);
    EXPECT_EQ(peer->readAll().size(), 0) << "the impostor read something";

    // The same listener as the user's own gets the paths (no receipt: the sender waits in vain).
    std::thread sender([&] { SingleInstance::HandOver(name.toStdString(), {"/x/a.mov"}, 1000); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return impostor.hasPendingConnections(); }, 5000));
    QLocalSocket *own = impostor.nextPendingConnection();
    EXPECT_TRUE(QTest::qWaitFor([&] { return own->bytesAvailable() > 0; }, 5000));
    sender.join();
}

TEST_F(AppStartupTest, TheSocketLivesInAFolderOfTheUsersOwn) {
    const fs::path tmp = root() / "tmp";
    fs::create_directories(tmp);
    const std::optional<std::string> oldTmp =
        ::getenv("TMPDIR") ? std::optional<std::string>(::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path own = tmp / ("vidmori-" + std::to_string(SingleInstance::OwnUid()));
    const auto mode = [](const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; };

    // Without a runtime folder: a folder of the user's own, made with mode 0700.
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string socket = SingleInstance::DefaultSocketPath();
    EXPECT_EQ(fs::path(socket).parent_path(), own);
    EXPECT_EQ(mode(own), fs::perms::owner_all);
    // A runtime folder others may write to is passed over the same way.
    fs::create_directories(root() / "shared-runtime");
    fs::permissions(root() / "shared-runtime", fs::perms::all);
    ::setenv("XDG_RUNTIME_DIR", (root() / "shared-runtime").c_str(), 1);
    EXPECT_EQ(fs::path(SingleInstance::DefaultSocketPath()).parent_path(), own);
    // Write for the group counts only when the group is not the user's private one.
    if (const std::optional<gid_t> privateGroup = vmtest::RootsPrivateGroup()) {
        const fs::path teamRuntime = root() / "team-runtime";
        vmtest::MakeFolderOf(teamRuntime, 0770);
        ::setenv("XDG_RUNTIME_DIR", teamRuntime.c_str(), 1);
        vmtest::GiveToGroup(teamRuntime, *privateGroup);
        EXPECT_EQ(fs::path(SingleInstance::DefaultSocketPath()).parent_path(), teamRuntime);
        vmtest::GiveToGroup(teamRuntime, vmtest::kOtherGroup);
        EXPECT_EQ(fs::path(SingleInstance::DefaultSocketPath()).parent_path(), own);
    }
    ::unsetenv("XDG_RUNTIME_DIR");

    // A folder of that name that others may write to, or a link planted there, is refused: no hand-over.
    fs::permissions(own, fs::perms::all);
    EXPECT_EQ(SingleInstance::DefaultSocketPath(), "");
    fs::remove_all(own);
    fs::create_directories(root() / "elsewhere");
    fs::permissions(root() / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(root() / "elsewhere", own);
    EXPECT_EQ(SingleInstance::DefaultSocketPath(), "");
    SingleInstance alone{std::string()};
    EXPECT_FALSE(alone.Listen({}));
    EXPECT_FALSE(SingleInstance::HandOver("", {"/x"}, 100));

    if (oldTmp)
        ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(AppStartupTest, StalledSendersAreBoundedInNumberAndTime) {
    SingleInstance first((root() / "runtime" / "instance").string());
    first.maxConnections = 2;
    first.connectionTimeoutMs = 1500;
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(first.Listen([&](std::vector<std::string> paths) { received.push_back(std::move(paths)); }));
    const QString name = QString::fromStdString(first.SocketPath());

    // Two senders that connect and send half a message, then stall; a third finds no room.
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::make_unique<QLocalSocket>());
        stalled.back()->connectToServer(name);
        ASSERT_TRUE(stalled.back()->waitForConnected(2000));
        stalled.back()->write(SingleInstance::Encode({"/x/a.mov"}).substr(0, 6).c_str(), 6);
        stalled.back()->flush();
    }
    const auto cutOff = [](const std::unique_ptr<QLocalSocket> &s) {
        return s->state() == QLocalSocket::UnconnectedState;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cutOff(stalled[2]); }, 1000));
    EXPECT_FALSE(cutOff(stalled[0]));
    // After the time-out the stalled ones are gone and a real hand-over gets through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cutOff(stalled[0]) && cutOff(stalled[1]); }, 5000));
    bool handed = false;
    std::thread client([&] { handed = SingleInstance::HandOver(first.SocketPath(), {"/x/b.mov"}); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 10000));
    client.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{"/x/b.mov"});
}

// The built program, copied into the fixture's bundle so that it finds the
// fixture's package beside it.
class AppProgramTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        CopyBuiltProgram(program());
    }
    std::unique_ptr<QProcess> start(const QStringList &args) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(programEnvironment());
        p->start(QString::fromStdString(program().string()), args);
        return p;
    }
};

TEST_F(AppProgramTest, FailedPackageCheckEndsWithStatusOne) {
    auto p = start({});
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_FALSE(fs::exists(preferencesFolder()));
}

TEST_F(AppProgramTest, AStartThatOpensNoWindowEnds) {
    // A folder with nothing in it to open: no window, so the program ends
    // instead of running on with nothing on screen.
    writePackage();
    const fs::path empty = root() / "empty folder";
    fs::create_directories(empty);
    auto p = start({QString::fromStdString(empty.string())});
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(AppProgramTest, SecondStartHandsItsFileToTheRunningProgramAndEnds) {
    writePackage();
    const fs::path clip = root() / "clip.mov";
    writeFile(clip, "");
    auto first = start({});
    ASSERT_TRUE(first->waitForStarted(10000));
    const std::string socket = SingleInstance::DefaultSocketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socket); }, 20000)) << socket;

    auto second = start({QString::fromStdString(clip.string())});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);

    // The running program opened the file: it is in its recent-files list.
    const fs::path recent = preferencesFolder() / "ResentFile.txt";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return readFile(recent).find(clip.string()) != std::string::npos; }, 20000));
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(10000);
}

} // namespace
} // namespace apptest
