/*
 * Gives settings tests a fixture that builds its surroundings anew for each test, and small
 * helpers that turn text and paths into what the settings code reads. SetUp makes the isolated
 * home first, because the other paths are derived from it, then lays out the folders and files,
 * and last replaces the state shared by the whole process. TearDown puts that state back before it
 * lets go of the home. A derived fixture with its own SetUp has to call this one before it uses
 * any of the paths.
 */
#pragma once
// A private home for settings tests: HOME, the XDG folders and the Applications
// folder point into a temporary folder, the running program is a bundle inside
// it, the desktop launcher is a fake and the module globals start empty.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/FakeLauncher.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/MClipmori.h"
#include "tests/support/IsolatedHome.h"
#include "tests/support/TempFolder.h"

namespace vmtest {

namespace fs = std::filesystem;

// value() throws when the encoding gives no result, so a text that can't be encoded fails the test
// at this point.
inline std::string sjis(const std::string &utf8) {
    return fw::EncodeText(utf8, fw::Encodings::ShiftJIS).value();
}

// The end is put after the last line too: {"1", "0"} becomes "1\n0\n".
inline std::string joinLines(const std::vector<std::string> &lines, const std::string &end = "\n") {
    std::string out;
    for (const auto &l : lines)
        out += l + end;
    return out;
}

// The lines of a text, split at LF.
inline std::vector<std::string> settings_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // An LF at the end of the text adds no empty line: "1\n0\n" gives two lines and an empty text
    // none. Empty lines in between are kept, so indexes match the lines of the file.
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

inline fw::FolderItem item(const fs::path &p) {
    return fw::FolderItem::FromPath(p.string()).value();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolated_.emplace("vm-settings", HomeLayout{"home/config", "home/data", std::nullopt});
        root = isolated_->root();
        home = isolated_->home();
        appFolder = root / "Clipmori";
        fs::create_directories(home / "Desktop"); // a user folder like any other
        fs::create_directories(appFolder / "Vidmori.app/Contents/MacOS");
        fs::create_directories(appFolder / "Vidmori.app/Contents/Resources");
        fs::create_directories(appFolder / "default_setting");
        writeFile(appFolder / "Vidmori.app/Contents/MacOS/vidmori", "#!/bin/sh\n");
        fs::permissions(appFolder / "Vidmori.app/Contents/MacOS/vidmori", fs::perms::owner_all);
        writeFile(appFolder / "cores/ffmpeg", "#!/bin/sh\n");
        isolated_->setEnv("VIDMORI_APPLICATIONS_DIR", (home / "Applications").string());
        fw::SpecialFolder::SetExecutableFile(item(appFolder / "Vidmori.app/Contents/MacOS/vidmori"));
        launcher = std::make_shared<desktop::FakeLauncher>();
        // The test keeps a share of the same launcher, so it can look at the fake while the
        // program uses it.
        desktop::setLauncher(launcher);
        MClipmori::AppVidmori.reset();
        MClipmori::cds.reset();
        ResetBuiltinPresetTexts();
    }
    void TearDown() override {
        desktop::setLauncher(nullptr);
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        MClipmori::AppVidmori.reset();
        MClipmori::cds.reset();
        ResetBuiltinPresetTexts();
        isolated_.reset();
    }
    fs::path prefsFolder() const { return home / "config/Quorin Utilities/Vidmori"; }

    // Empty until SetUp has run, so they can't be used in a constructor or a member initializer of
    // a derived fixture.
    fs::path root, home, appFolder;
    std::shared_ptr<desktop::FakeLauncher> launcher;

private:
    // Optional so that the home can be made in SetUp and dropped at a chosen point in TearDown,
    // not when the fixture is destroyed.
    std::optional<IsolatedHome> isolated_;
};

} // namespace vmtest
