#pragma once
// A private world for the application's tests: HOME and the XDG folders in a
// temporary folder, a package folder with a bundle-shaped program path (the
// running program is said to be <package>/Vidmori.app/Contents/MacOS/vidmori),
// preset files written at test time, and the program-wide objects emptied
// before and after each test.
#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/cWin.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "settings/MClipmori.h"
#include "tests/support/IsolatedHome.h"
#include "tests/support/QtLeftovers.h"
#include "tests/support/TempFolder.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

using vmtest::readFile;
using vmtest::writeFile;

// A preset file: header lines, then items, each a title and its command lines
// ("Command<k>=..." lines written as given), in Shift_JIS with CRLF line ends.
struct PresetItem {
    std::string title;
    std::vector<std::string> lines;
};
inline void writePreset(const fs::path &file, const std::string &title, const std::string &description,
                        const std::vector<PresetItem> &items) {
    std::string text = "Title=" + title + "\r\nDescription=" + description + "\r\n";
    int n = 1;
    for (const auto &item : items) {
        text += "[Item" + std::to_string(n++) + "]\r\nTitle=" + item.title + "\r\n";
        for (const auto &l : item.lines)
            text += l + "\r\n";
    }
    writeFile(file, fw::EncodeText(text, fw::Encodings::ShiftJIS).value());
}

class AppTest : public fw::testing::UiTest {
protected:
    void SetUp() override {
        fw::testing::UiTest::SetUp();
        home_.emplace("vidmori-app", vmtest::HomeLayout{"config", "data", "runtime"});
        root_ = home_->root();
        fs::create_directories(root_ / "home" / "Desktop");

        package_ = root_ / "Clipmori";
        program_ = package_ / "Vidmori.app" / "Contents" / "MacOS" / "vidmori";
        writeFile(program_, "");
        fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(program_.string()));
        ResetBuiltinPresetTexts();
        MClipmori::cds.reset();
        Globals::Reset();
        MenuBar1::Release();
    }

    // Derived fixtures let go of the application object and their own windows first.
    void TearDown() override {
        Globals::Reset();
        MenuBar1::Release();
        // What the windows left behind ends while the home is still in place.
        const vmtest::QtLeftovers left = vmtest::SettleQt();
        EXPECT_TRUE(left.empty()) << left.describe();
        MClipmori::cds.reset();
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        ResetBuiltinPresetTexts();
        home_.reset();
        fw::testing::UiTest::TearDown();
    }

    // A complete package: the two presets below, "cores" with ffmpeg and one more item.
    void writePackage() {
        writeFile(package_ / "cores" / "ffmpeg", "");
        writeFile(package_ / "cores" / "tagwright", "");
        writeDefaultPresets(package_ / "default_setting");
    }

    // Type A: two items (the second has no template 0); type B: one item;
    // type C: no items.
    static void writeDefaultPresets(const fs::path &folder) {
        writePreset(folder / "Transcoding_A.ini", "Type A", "説明A",
                    {{"項目A1", {"Command0=a0 -i x", "Command1=a1 -metadata title=t", "Command2=a2"}},
                     {"Item A2", {"Command1=only1"}}});
        writePreset(folder / "Transcoding_B.ini", "Type B", "説明B", {{"項目B1", {"Command0=b0"}}});
        writePreset(folder / "Transcoding_C.ini", "Type C", "説明C", {});
    }

    // Runs start-up and opens the main window as a start without documents does.
    cWin &openMainWindow(App &app) {
        EXPECT_TRUE(app.Event_Open());
        app.Event_NewDocument();
        return *Globals::MainWin;
    }

    const fs::path &root() const { return root_; }
    const fs::path &package() const { return package_; }
    const fs::path &program() const { return program_; }
    fs::path preferencesFolder() const { return root_ / "config" / "Quorin Utilities" / "Vidmori"; }

    // The environment for the built program run as a child: this test's home, offscreen.
    static QProcessEnvironment programEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

private:
    std::optional<vmtest::IsolatedHome> home_;
    fs::path root_;
    fs::path package_;
    fs::path program_;
};

// The program started over a complete package, no window opened yet; files
// made below the test's media folder.
class AppStartedTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        writePackage();
        app_ = std::make_unique<App>();
        ASSERT_TRUE(app_->Event_Open());
    }
    void TearDown() override {
        Globals::Reset();
        app_.reset();
        AppTest::TearDown();
    }

    fs::path media() const { return root() / "media"; }
    // A file (empty unless told) below the media folder.
    fw::FolderItem file(const std::string &name, const std::string &bytes = "") {
        writeFile(media() / name, bytes);
        return item(media() / name);
    }
    static fw::FolderItem item(const fs::path &p) { return *fw::FolderItem::FromPath(p.string()); }

    std::unique_ptr<App> app_;
};

// The same with its main window open, as a start without documents leaves it.
class AppWindowTest : public AppStartedTest {
protected:
    void SetUp() override {
        AppStartedTest::SetUp();
        if (HasFatalFailure())
            return;
        app_->Event_NewDocument();
        win_ = Globals::MainWin.get();
    }
    cWin *win_ = nullptr;
};

} // namespace apptest
