// Draws the settings windows for the pictures in docs/: the preferences
// window with what its search found, the ffmpeg option editor, the preset
// editor and the main window with the edited command text. Not a test; run by
// shoot.sh beside it, under Xvfb with the xcb platform:
//
//   settings-window-shots OUT_DIR
#include "tests/support/AppTestSupport.h"

#include "app/DocumentLinks.h"
#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "platform/framework/Text.h"
#include "settings/PreferClass.h"
#include "settingsui/PreferWindow.h"
#include "settingsui/SettingsWindows.h"
#include "settingsui/TrnsSetWin.h"
#include "settingsui/ffmpegSetModWindow.h"
#include "tests/support/FfmpegRun.h"

#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace apptest {
namespace {

// The folder the pictures go to (the program's argument).
fs::path gOut;

class SettingsWindowShots : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        writePackage();
        writePreset(package() / "default_setting" / "Transcoding_Phone.ini", "携帯電話 (3GPP)",
                    "携帯電話向けです",
                    {{"QCIF 176x144 15fps",
                      {"Command0=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vf "
                       "\"scale=176:144,setsar=1\" -r 15 "
                       "-b:v 128k -acodec aac -ar 16000 -ac 1 -b:a 32k -f 3gp \"<%OutputFile%>.3gp\"\"",
                       "Command1=\"\"<%AppPath%>\\cores\\ZADADevedez\" \"<%OutputFile%>.3gp\" -amb 32\""}},
                     {"QVGA 320x240",
                      {"Command0=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -s 320x240 x\""}}});
        app_ = std::make_unique<App>();
        SettingsWindows::Install();
        main_ = &openMainWindow(*app_);
    }
    void TearDown() override {
        if (!app_)
            return;
        Globals::Reset();
        PresetEditorLink::SetHandler({});
        app_.reset();
        AppTest::TearDown();
    }
    void shoot(fw::Window &w, const std::string &name) {
        w.Widget()->raise();
        QTest::qWait(300);
        EXPECT_TRUE(w.Widget()->grab().save(QString::fromStdString((gOut / name).string())));
    }
    void program(const fs::path &p) { ASSERT_TRUE(vmtest::copyOfFFmpeg(p)); }

    std::unique_ptr<App> app_;
    cWin *main_ = nullptr;
};

TEST_F(SettingsWindowShots, Take) {
    // The preferences window with what its search found.
    const fs::path apps = root() / "home" / "Applications";
    program(apps / "Clipmori034" / "cores" / "ffmpeg");
    program(apps / "Encoder.app" / "Contents" / "MacOS" / "ffmpeg");
    program(root() / "opt" / "ffmpeg-7.1" / "bin" / "ffmpeg");
    Globals::gPref->ffmpegPath = (root() / "opt" / "ffmpeg-7.1" / "bin" / "ffmpeg").string();
    Globals::gPref->ffmpegUseOther = true;
    PreferWindow::SearchOptionsHook = [&](FFmpegSearch::Options &o) {
        o.roots = {{"/usr/bin", 0}, {apps.string(), 4}, {(root() / "opt").string(), 3}};
    };
    auto prefs = PreferWindow::Shared();
    prefs->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prefs->Searching(); }, 10000));
    prefs->list->SetListIndex(prefs->list->ListCount() - 1);
    shoot(*prefs, "prefer-window.png");
    PreferWindow::Release();

    // A work folder others can write to: the line under the controls says
    // why it is not used and which folder is.
    const fs::path open = root() / "home" / "Shared Movies" / "work";
    fs::create_directories(open);
    fs::permissions(open.parent_path(), fs::perms::all);
    Globals::gPref->TempFolderPath = open.string();
    auto refused = PreferWindow::Shared();
    refused->Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused->Searching(); }, 10000));
    shoot(*refused, "prefer-window-work-folder.png");
    PreferWindow::Release();
    PreferWindow::SearchOptionsHook = {};

    // The option editor on the chosen item's command text: it sizes the
    // picture with -vf, so 画像サイズ cannot be ticked.
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &w) {
        auto &ed = dynamic_cast<ffmpegSetModWindow &>(w);
        ed.ComboBox5->SetText("192k");
        ed.d7->SetText("30");
        shoot(ed, "ffmpeg-option-editor.png");
        ed.PushButton1->Push();
    }));
    for (int i = 0; i < main_->tclb->ListCount(); ++i)
        if (main_->tclb->List(i) == "携帯電話 (3GPP)")
            main_->tclb->SetListIndex(i);
    main_->UseBB1->Push();

    // The preset editor on that preset, edited and not yet saved.
    main_->SaveBB->Push();
    TrnsSetWin *ed = nullptr;
    for (fw::Window *w : fw::Window::All())
        if (auto *e = dynamic_cast<TrnsSetWin *>(w))
            ed = e;
    ASSERT_NE(ed, nullptr);
    ed->ef->SetText(fw::ReplaceAllB(ed->ef->Text(), "[Item2]", "[Item5]"));
    shoot(*ed, "preset-editor.png");
    ed->CloseWithoutAsking();

    // The main window with the edited command text.
    shoot(*main_, "main-window-option-edit.png");
}

} // namespace
} // namespace apptest

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    apptest::gOut = std::filesystem::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
