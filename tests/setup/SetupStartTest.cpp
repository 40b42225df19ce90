// Start of the setup program: the introduction and the companion check, the
// window as it opens, the proxy fields from the system's settings, Confirm.
#include "setup/App.h"
#include "tests/setup/SetupTestSupport.h"

#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/System.h"

#include <QProcess>

using namespace setuptest;

namespace {
// Only the beginning of the introduction, so it is compared as a prefix or searched for. The two
// messages below are complete and can be compared whole.
const std::string kIntro = "Vidmoriを利用する為には";
const std::string kNoBundle = "「Vidmori」を、Vidmori Setupと同じフォルダに入れて下さい...";
const std::string kNoTool = "「tagwright」を、Vidmori Setupと同じフォルダに入れて下さい...";
} // namespace

TEST_F(SetupTest, IntroductionFirstThenEachMissingCompanion) {
    // The number of messages also gives the other expected results: the answers to script, the
    // beeps, and whether the program may go on.
    struct Case {
        const char *name;
        bool bundle, tool;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"both", true, true, {kIntro}},
        {"tool only", false, true, {kIntro, kNoBundle}},
        {"bundle only", true, false, {kIntro, kNoTool}},
        {"neither", false, false, {kIntro, kNoBundle, kNoTool}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fw::DialogScript::Clear();
        // The beep count and quits outlive a single App, so both go back to zero for each case.
        fw::ResetBeepCount();
        quits = 0;
        const std::string folder = tmp / c.name;
        makeSetupFolder(folder, c.bundle, c.tool);
        // A companion inside the bundle or elsewhere does not count.
        vmtest::writeFile(folder + "/Vidmori Setup.app/Contents/tagwright", "");
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            fw::DialogScript::Push(fw::DialogAnswer::Ok());
        setup::App app;
        // Opening succeeds only if the introduction was the sole message, that is, when both
        // companions are there.
        EXPECT_EQ(app.Event_Open(), c.messages.size() == 1);
        std::vector<std::string> asked;
        for (const auto &r : fw::DialogScript::Asked())
            asked.push_back(r.Text);
        // An ASSERT, because the lines below index asked and c.messages side by side.
        ASSERT_EQ(asked.size(), c.messages.size());
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(asked[0].rfind(kIntro, 0), 0u);
        for (std::size_t i = 1; i < asked.size(); ++i)
            EXPECT_EQ(asked[i], c.messages[i]);
        EXPECT_EQ(fw::BeepCount(), static_cast<int>(c.messages.size()));
        // One quit however many companions are missing: "neither" gives three messages and three
        // beeps, but still a single quit.
        EXPECT_EQ(quits, c.messages.size() == 1 ? 0 : 1);
    }
}

TEST_F(SetupTest, WindowOpensIdle) {
    // With false the window is left unconfirmed and its timers keep their real periods, both of
    // which are checked below.
    setup::Window1 &w = open(false);
    EXPECT_EQ(w.Title(), "Vidmori Setup");
    EXPECT_EQ(std::vector<int>({w.Width(), w.Height()}), std::vector<int>({400, 453}));
    EXPECT_FALSE(w.Resizable());
    EXPECT_FALSE(w.Get<fw::PushButton>("PushButton1").Enabled());
    EXPECT_TRUE(w.Get<fw::PushButton>("PushButton3").Enabled());
    EXPECT_EQ(w.Get<fw::PushButton>("PushButton1").Caption(), "開始");
    EXPECT_EQ(field("EditField2").Text(), "Clipmori");
    EXPECT_FALSE(field("EditField1").Visible()) << "the download list is never seen";
    EXPECT_EQ(field("EditField1").Text(),
              server.Base() + setup::kPackagePath + "\r" + server.Base() + setup::kMacFFmpegPath);
    EXPECT_FALSE(w.Get<fw::ProgressBar>("ProgressBar1").Visible());
    EXPECT_EQ(status(), "「確認」ボタンをクリックして下さい");
    EXPECT_EQ(list().ListCount(), 0);
    // All four timers must have mode 0 when the window opens, while their periods are already set.
    for (const auto &[name, period] : std::vector<std::pair<const char *, int>>{
             {"Timer1", 1500}, {"Timer2", 1500}, {"Timer3", 500}, {"Timer4", 5000}}) {
        EXPECT_EQ(w.Get<fw::TimerControl>(name).Mode(), 0) << name;
        EXPECT_EQ(w.Get<fw::TimerControl>(name).Period(), period) << name;
    }
    EXPECT_FALSE(w.mCopyStart);
    EXPECT_FALSE(setup::Module1::gDLFolder);
    ASSERT_TRUE(w.MenuBar());
    EXPECT_TRUE(w.MenuBar()->FindItem("FileQuit"));
    EXPECT_TRUE(w.MenuBar()->FindItem("EditClear"));

    // Confirm opens the package's page in the browser and only then lets the user start:
    // PushButton1 was disabled above and is enabled below.
    w.PushButton3_Action();
    EXPECT_EQ(opener->opened, std::vector<std::string>{server.Base() + "/contents/Clipmori"});
    EXPECT_TRUE(w.Get<fw::PushButton>("PushButton1").Enabled());

    // No browser opens the page: the user is told where it is.
    opener->result = false;
    fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, "ブラウザでページを開けませんでした。次のアドレスをブラウザで開いて下さい...\n" +
                              server.Base() + "/contents/Clipmori");
    }));
    w.PushButton3_Action();
}

TEST_F(SetupTest, ProxyFieldsShowTheSystemsHttpProxyOnlyWhenItIsOn) {
    struct Case {
        const char *name;
        proxy::ProxyService service;
        std::string host, port;
    };
    // The switch decides, not the stored values: "off" has the same host and port as "on" and
    // still leaves both fields empty. With the proxy on and no port given, the port field shows
    // "0" rather than staying empty.
    const std::vector<Case> cases = {
        {"on",
         {{proxy::kHTTPEnable, true},
          {proxy::kHTTPProxy, std::string("proxy.example")},
          {proxy::kHTTPPort, std::int64_t(8080)}},
         "proxy.example",
         "8080"},
        {"off",
         {{proxy::kHTTPEnable, false},
          {proxy::kHTTPProxy, std::string("proxy.example")},
          {proxy::kHTTPPort, std::int64_t(8080)}},
         "",
         ""},
        {"on without port",
         {{proxy::kHTTPEnable, true}, {proxy::kHTTPProxy, std::string("proxy.example")}},
         "proxy.example",
         "0"},
        {"none", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The source has to be replaced before open, because the fields are filled as the window
        // opens.
        proxy::setProxySource(
            std::make_shared<proxy::FakeProxySource>(std::vector<proxy::ProxyService>{c.service}));
        open(false);
        EXPECT_EQ(field("EditField3").Text(), c.host);
        EXPECT_EQ(field("EditField4").Text(), c.port);
        window.reset();
    }
}

TEST(SetupWindow, ValReadsLeadingNumbers) {
    // Leading spaces are skipped and reading stops at the first character that is not part of the
    // number, so "80x" gives 80 and "abc" gives 0. A value too large for 32 bits is held at
    // 2147483647 instead of wrapping round.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"8080", 8080}, {"  3128", 3128},           {"80x", 80}, {"", 0}, {"abc", 0},
        {"-5", -5},     {"99999999999", 2147483647}};
    for (const auto &[text, value] : cases)
        EXPECT_EQ(setup::Window1::Val(text), value) << text;
}

// The real program in a bundle of its own, with nothing beside it: both
// messages, then it ends by itself.
TEST(SetupProgram, EndsAfterItsMessagesWhenTheCompanionsAreMissing) {
    vmtest::TempFolder tmp;
    const std::string macos = tmp / "Vidmori Setup.app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    // Copied into a bundle in an empty folder, because the build's own setup folder has
    // Vidmori.app beside the program.
    std::filesystem::copy_file(VIDMORI_BINARY_DIR "/setup/Vidmori Setup.app/Contents/MacOS/vidmori-setup",
                               macos + "/vidmori-setup");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Points the configuration folder into the temporary folder, so settings of the user who runs
    // the tests have no effect.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(tmp / "config"));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(macos + "/vidmori-setup"), {});
    // Nobody is there to answer a message, so finishing within 30 seconds shows that the program
    // does not wait for a click.
    ASSERT_TRUE(p.waitForFinished(30000));
    // The messages are looked for on standard error, and the whole text is printed with any check
    // that fails.
    const std::string err = p.readAllStandardError().toStdString();
    // Tells a regular end from a crash, since waitForFinished returns true for both.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(err.find(kIntro), std::string::npos) << err;
    EXPECT_NE(err.find(kNoBundle), std::string::npos) << err;
    EXPECT_NE(err.find(kNoTool), std::string::npos) << err;
}
