#pragma once
// Test support for the setup program: a private world (setup folder beside a
// fake setup bundle, Applications, temporary and preferences folders), the two
// archives made with libzip, a loopback server that serves them, and helpers
// that drive the window and wait for its messages.
#include "platform/desktop/FakeOpenURL.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/proxy/FakeProxySource.h"
#include "setup/Module1.h"
#include "setup/SetupSettings.h"
#include "setup/Window1.h"
#include "tests/platform/archive/ZipBuilder.h"
#include "tests/setup/LoopbackHttp.h"
#include "tests/support/TempFolder.h"

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace setuptest {

namespace fs = std::filesystem;
using ziptest::ZipEntry;

inline const std::string kDone = "インストールが終わりました...";

// The test package: what "Clipmori034.zip" holds.
inline std::vector<ZipEntry> packageEntries() {
    return {ZipEntry::Folder("Clipmori034/"),
            ZipEntry::File("Clipmori034/default_setting/Transcoding_Test.ini", "[Header]\r\nTitle=Test\r\n"),
            ZipEntry::File("Clipmori034/default_setting/Transcoding_Old.ini", "new content"),
            ZipEntry::File("Clipmori034/cores/readme.txt", "cores"),
            ZipEntry::File("Clipmori034/cores/open", "#!/bin/sh\n", 06777),
            ZipEntry::Folder("Clipmori034/cores/shared/", 02777),
            ZipEntry::File("Clipmori034/readme.txt", "readme"),
            ZipEntry::File("__MACOSX/Clipmori034/._readme.txt", "fork")};
}
inline std::vector<ZipEntry> ffmpegEntries() {
    return {ZipEntry::File("ffmpeg", "#!/bin/sh\necho fake ffmpeg\n", 0755)};
}

class SetupTest : public fw::testing::UiTest {
public:
    void SetUp() override {
        fw::testing::UiTest::SetUp();
        fs::create_directories(tmp / "tmp");
        fs::create_directories(tmp / "config");
        setupFolder = tmp / "setup";
        makeSetupFolder(setupFolder, true, true);
        ziptest::WriteZip(tmp / "package.zip", packageEntries());
        ziptest::WriteZip(tmp / "ffmpeg.zip", ffmpegEntries());
        server.Route(setup::kPackagePath, {200, vmtest::readFile(tmp / "package.zip")});
        server.Route(setup::kMacFFmpegPath, {200, vmtest::readFile(tmp / "ffmpeg.zip")});
        settings.BaseURL = server.Base();
        settings.FFmpegURL = setup::kMacFFmpegPath;
        settings.ApplicationsFolder = tmp / "Applications";
        opener = std::make_shared<desktop::FakeUrlOpener>();
        desktop::setUrlOpener(opener);
        proxy::setProxySource(std::make_shared<proxy::FakeProxySource>());
        fw::SetQuitAction([this] { ++quits; });
    }
    void TearDown() override {
        if (window)
            window->Shutdown();
        window.reset();
        // A quit the test's window queued must not reach the next test's window.
        QCoreApplication::processEvents();
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        desktop::setUrlOpener(nullptr);
        proxy::setProxySource(nullptr);
        fw::SetQuitAction({});
        setup::Module1::gDLFolder.reset();
        fw::testing::UiTest::TearDown();
    }

    // A setup folder with the fake setup bundle (the running program's file is
    // placed in it) and the companions asked for.
    void makeSetupFolder(const std::string &folder, bool bundle, bool titleTool) {
        const std::string exe = folder + "/Vidmori Setup.app/Contents/MacOS/vidmori-setup";
        fs::create_directories(fs::path(exe).parent_path());
        vmtest::writeFile(exe, "");
        fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(exe));
        if (bundle) {
            fs::create_directories(folder + "/Vidmori.app/Contents/MacOS");
            vmtest::writeFile(folder + "/Vidmori.app/Contents/MacOS/vidmori", "#!/bin/sh\n");
        }
        if (titleTool) {
            vmtest::writeFile(folder + "/tagwright", "#!/bin/sh\necho tagwright\n");
            fs::permissions(folder + "/tagwright", fs::perms(0755));
        }
    }

    // The window, open, with the timers made quicker (faster: all four periods
    // divided by ten).
    setup::Window1 &open(bool faster = true) {
        window = fw::NewWindow<setup::Window1>(settings);
        if (faster)
            for (const char *t : {"Timer1", "Timer2", "Timer3", "Timer4"}) {
                auto &timer = window->Get<fw::TimerControl>(t);
                timer.SetPeriod(timer.Period() / 10);
            }
        window->OnRowText = [this](int row, const std::string &text) { rows.emplace_back(row, text); };
        return *window;
    }
    // Confirm, then Start.
    void start() {
        window->PushButton3_Action();
        window->PushButton1_Action();
    }
    // Waits until a message box whose text contains part was shown.
    bool waitForMessage(const std::string &part, int ms = 20000) {
        if (QTest::qWaitFor([&] { return !message(part).empty(); }, ms))
            return true;
        for (const fw::DialogRequest &r : fw::DialogScript::Asked())
            ADD_FAILURE() << "message shown instead: " << r.Text;
        for (const auto &[row, text] : rows)
            ADD_FAILURE() << "row " << row << ": " << text;
        return false;
    }
    std::string message(const std::string &part) const {
        for (const fw::DialogRequest &r : fw::DialogScript::Asked())
            if (r.Text.find(part) != std::string::npos)
                return r.Text;
        return {};
    }
    fw::Listbox &list() { return window->Get<fw::Listbox>("ListBox1"); }
    std::string status() { return window->Get<fw::StaticText>("StaticText4").Text(); }
    fw::EditField &field(const char *name) { return window->Get<fw::EditField>(name); }
    std::string installed(const std::string &rel = {}) const {
        return (tmp / "Applications/Clipmori") + (rel.empty() ? "" : "/" + rel);
    }
    // Every item below the test's folder outside the places the setup program may write.
    std::vector<std::string> strayItems() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(tmp.path())) {
            const std::string name = e.path().filename().string();
            if (name != "tmp" && name != "config" && name != "setup" && name != "Applications" &&
                name != "package.zip" && name != "ffmpeg.zip" && name != "bad.zip")
                out.push_back(name);
        }
        return out;
    }
    // Download folders still in the temporary folder.
    int downloadFolders() const {
        int n = 0;
        for (const auto &e : fs::directory_iterator(tmp / "tmp"))
            n += e.path().filename().string().rfind("vidmori-setup-", 0) == 0;
        return n;
    }

    vmtest::TempFolder tmp;
    vmtest::ScopedEnv tmpdir{"TMPDIR", tmp / "tmp"};
    vmtest::ScopedEnv config{"XDG_CONFIG_HOME", tmp / "config"};
    vmtest::ScopedEnv appsEnv{"VIDMORI_APPLICATIONS_DIR", std::nullopt};
    LoopbackHttp server;
    std::string setupFolder;
    setup::SetupSettings settings;
    std::shared_ptr<desktop::FakeUrlOpener> opener;
    std::shared_ptr<setup::Window1> window;
    std::vector<std::pair<int, std::string>> rows;
    int quits = 0;
};

} // namespace setuptest
