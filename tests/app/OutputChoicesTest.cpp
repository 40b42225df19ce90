// The main window's output choices: output-folder templates (the volume
// placeholder, saving, removing with Alt, the limit the preferences file
// keeps), the iPod menu over mounted volumes, the folder and file choosers and
// the help menu; and the volume listing underneath.
#include "MainWindowFixture.h"

#include "app/ExtEditFieldClass.h"
#include "engine/logic/CommandExpander.h"
#include "media/DeviceModelPage.h"
#include "media/ui/kisyuWindow.h"
#include "platform/desktop/FakeOpenURL.h"
#include "platform/musiclibrary/iPodVolumes.h"
#include "settings/CConvSetting.h"
#include "settings/HelpPages.h"
#include "settings/PreferClass.h"

namespace apptest {
namespace {

// Adds the one path these tests share. The other helpers, such as root(), volumes(), openWindow()
// and rows(), come from the fixture.
class AppOutputChoicesTest : public MainWindowFixture {
protected:
    // The expected fallback of both choosers. It is built under the test's own root, so the checks
    // don't depend on the home folder of whoever runs them.
    std::string desktop() const { return (root() / "home" / "Desktop").string(); }
};

TEST_F(AppOutputChoicesTest, ChoosingATemplateFillsTheFolderFieldThroughTheVolumeChooser) {
    // Set before the window opens, because the menu is compared straight after opening. The three
    // templates cover a placeholder, an unrelated placeholder and a mixed-case pair.
    Globals::gPref->PresetFolder = {"<%Volume%>/PSP/MUSIC", "/srv/plain/<%RandomNumber3%>",
                                    "<%volume%>/a/<%Volume%>"};
    cWin &w = openWindow();
    // Templates come first and in stored order, so a template's row number is also its index in
    // PresetFolder. The separator and the save row follow them.
    ASSERT_EQ(rows(*w.OutputPresetMenu), (Strings{"<%Volume%>/PSP/MUSIC", "/srv/plain/<%RandomNumber3%>",
                                                  "<%volume%>/a/<%Volume%>", "-", "保存"}));
    const std::string volume = (volumes() / "CARD").string();
    struct Case {
        const char *what;
        int row;
        std::optional<fw::DialogAnswer> chooser; // none: no volume chooser expected
        std::string field;
        int indexAfter;
    };
    // The cases run in order on one window, and the last depends on the one before. The third
    // turns "<%volume%>/a/<%Volume%>" into the volume's path plus "/a/<%Volume%>", replacing just
    // the first placeholder, and the cancelled fourth must leave exactly that text in the field.
    const std::vector<Case> cases = {
        {"volume chosen", 0, fw::DialogAnswer::Choose(volume), volume + "/PSP/MUSIC", -1},
        {"no placeholder: copied as it is", 1, std::nullopt, "/srv/plain/<%RandomNumber3%>", -1},
        {"any letter case, first one only", 2, fw::DialogAnswer::Choose(volume), volume + "/a/<%Volume%>",
         -1},
        {"chooser cancelled: field and choice stay", 0, fw::DialogAnswer::Cancel(), volume + "/a/<%Volume%>",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the choice left by the previous case, so the index checked below is the result of
        // this choice alone. A completed choice returns to -1, while a cancelled one stays on row
        // 0.
        w.OutputPresetMenu->SetListIndex(-1);
        if (c.chooser)
            fw::DialogScript::Push(*c.chooser);
        w.OutputPresetMenu->ChooseRow(c.row);
        // Zero pending answers shows that the volume chooser really opened and took the scripted
        // answer. Without this check an unused answer would leak into the next case.
        EXPECT_EQ(fw::DialogScript::Pending(), 0);
        EXPECT_EQ(w.OutFolderEF->Text(), c.field);
        EXPECT_EQ(w.OutputPresetMenu->ListIndex(), c.indexAfter);
        EXPECT_TRUE(w.OutTypeRB[0]->Value()) << "the output type is left alone";
    }
    // Cases one, three and four ask for a volume. The template without a volume placeholder must
    // not open the chooser.
    EXPECT_EQ(fw::DialogScript::Asked().size(), 3u);
    EXPECT_EQ(fw::BeepCount(), 0);
}

TEST_F(AppOutputChoicesTest, SavingAppendsTheFieldAndAltRemovesATemplate) {
    Globals::gPref->PresetFolder = {"T"};
    cWin &w = openWindow();
    EXPECT_EQ(rows(*w.OutputPresetMenu), (Strings{"T", "-", "保存"}));
    struct Step {
        const char *what;
        std::string field;
        bool alt;
        // The save row is looked up at the moment of choosing, as the menu grows and shrinks from
        // step to step.
        int row; // -1: the last row, "保存"
        Strings templates;
    };
    // Each step starts from the list the previous one left. Saving checks neither for empty text
    // nor for duplicates: after three saves the list is T, "", "/x", "/x". Alt on row 1 then takes
    // out the empty entry, and Alt on one of two equal entries takes out one, not both.
    const std::vector<Step> steps = {
        {"save an empty field", "", false, -1, {"T", ""}},
        {"save with Alt held still saves", "/x", true, -1, {"T", "", "/x"}},
        {"the same text twice", "/x", false, -1, {"T", "", "/x", "/x"}},
        {"Alt on a template removes it, field kept", "/kept", true, 1, {"T", "/x", "/x"}},
        {"Alt on the first", "/kept", true, 0, {"/x", "/x"}},
        {"and again", "/kept", true, 0, {"/x"}},
        {"the last one", "/kept", true, 0, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        w.OutFolderEF->SetText(s.field);
        // The first flag is Alt. It is set anew on each step, before the row is chosen, so a step
        // without Alt also undoes the one held earlier.
        fw::Keyboard::SetOverride(fw::Keyboard::State{s.alt, false, false, false});
        w.OutputPresetMenu->ChooseRow(s.row < 0 ? w.OutputPresetMenu->ListCount() - 1 : s.row);
        EXPECT_EQ(Globals::gPref->PresetFolder, s.templates);
        EXPECT_EQ(w.OutFolderEF->Text(), s.field);
        EXPECT_EQ(w.OutputPresetMenu->ListIndex(), -1);
        // Builds the expected menu from the expected templates. The separator belongs to the
        // templates, so with none left the save row stands alone.
        Strings menu = s.templates;
        if (!menu.empty())
            menu.push_back("-");
        menu.push_back("保存");
        EXPECT_EQ(rows(*w.OutputPresetMenu), menu);
    }
}

TEST_F(AppOutputChoicesTest, TemplatesBeyondWhatThePreferencesKeepAreRefusedWithABeep) {
    cWin &w = openWindow();
    Globals::gPref->PresetFolder.clear();
    // Fills the list to one below the limit, writing to the preferences directly. With a limit of
    // 3 this would give /t0 and /t1, "/last" would be the third and last accepted, and the next
    // save would be refused. The menu is not rebuilt by this, but its last row is the save row
    // either way.
    for (std::size_t i = 0; i + 1 < PreferClass::kMaxStoredTemplates; ++i)
        Globals::gPref->PresetFolder.push_back("/t" + std::to_string(i));
    w.OutFolderEF->SetText("/last");
    w.OutputPresetMenu->ChooseRow(w.OutputPresetMenu->ListCount() - 1);
    ASSERT_EQ(Globals::gPref->PresetFolder.size(), PreferClass::kMaxStoredTemplates);
    EXPECT_EQ(fw::BeepCount(), 0);
    w.OutFolderEF->SetText("/one too many");
    w.OutputPresetMenu->ChooseRow(w.OutputPresetMenu->ListCount() - 1);
    EXPECT_EQ(fw::BeepCount(), 1);
    EXPECT_EQ(Globals::gPref->PresetFolder.size(), PreferClass::kMaxStoredTemplates);
    // A refused save changes nothing: the newest stored template is neither replaced nor pushed
    // out to make room.
    EXPECT_EQ(Globals::gPref->PresetFolder.back(), "/last");
    EXPECT_EQ(w.OutputPresetMenu->ListIndex(), -1);
}

TEST_F(AppOutputChoicesTest, TheIPodMenuListsVolumesHoldingTheControlFolder) {
    // The volumes tell apart what counts as an iPod. "C Pod" has the folder name in capitals and
    // "D File" has a plain file of that name, and both are listed, so the check is for an entry of
    // that name in either letter case. "A Card" has no such entry and is left out.
    fs::create_directories(volumes() / "B Pod" / "iPod_Control" / "Music");
    fs::create_directories(volumes() / "A Card" / "DCIM");
    fs::create_directories(volumes() / "C Pod" / "IPOD_CONTROL");
    writeFile(volumes() / "D File" / "iPod_Control", "");
    cWin &w = openWindow();
    EXPECT_EQ(rows(*w.iPodPM), (Strings{"B Pod", "C Pod", "D File", "-", "iPodを探す"}));
    // Output type 3 can be chosen only while at least one iPod is listed; the end of this test
    // shows the other side.
    EXPECT_TRUE(w.OutTypeRB[3]->Enabled());
    EXPECT_EQ(w.iPodPM->ListIndex(), -1);

    // Choosing a volume copies its name, not its path, into the field, and the menu goes back to
    // no selection so the same row can be chosen again.
    w.iPodPM->ChooseRow(1);
    EXPECT_EQ(w.iPodEF->Text(), "C Pod");
    EXPECT_EQ(w.iPodPM->ListIndex(), -1);

    // Finding iPods again moves a chosen type 3 to type 0, iPods found or not.
    w.OutTypeRB[3]->SetValue(true);
    // The last row lists the volumes again. It resets the output type but leaves the iPod name
    // already in the field.
    w.iPodPM->ChooseRow(w.iPodPM->ListCount() - 1);
    EXPECT_TRUE(w.OutTypeRB[0]->Value());
    EXPECT_TRUE(w.OutTypeRB[3]->Enabled());
    EXPECT_EQ(w.iPodEF->Text(), "C Pod");

    // Removes each volume that qualified. "A Card" is still mounted, so the next search finds a
    // volume but no iPod.
    fs::remove_all(volumes() / "B Pod");
    fs::remove_all(volumes() / "C Pod");
    fs::remove_all(volumes() / "D File");
    w.iPodPM->ChooseRow(w.iPodPM->ListCount() - 1);
    EXPECT_EQ(rows(*w.iPodPM), Strings{"iPodを探す"});
    EXPECT_FALSE(w.OutTypeRB[3]->Enabled());
}

TEST_F(AppOutputChoicesTest, FolderAndFileChoosersSetTheFieldOrResetItToTheDesktop) {
    cWin &w = openWindow();
    struct Case {
        const char *what;
        fw::PushButton *button;
        fw::DialogAnswer answer;
        std::string field;
    };
    // Cancelling does not mean "keep": it puts the default back, the desktop folder for the folder
    // chooser and a file named Untitled on it for the save dialog.
    const std::vector<Case> cases = {
        {"folder chosen", w.ExpFoldSelPB, fw::DialogAnswer::Choose("/srv/out"), "/srv/out"},
        {"folder chooser cancelled", w.ExpFoldSelPB, fw::DialogAnswer::Cancel(), desktop()},
        {"file chosen", w.ExpFileSelPB, fw::DialogAnswer::Choose("/srv/out/name.mp4"), "/srv/out/name.mp4"},
        {"save dialog cancelled", w.ExpFileSelPB, fw::DialogAnswer::Cancel(), desktop() + "/Untitled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Different from each expected result, so a field that was merely left alone fails the
        // case.
        w.OutFolderEF->SetText("typed by hand");
        fw::DialogScript::Push(c.answer);
        c.button->Push();
        EXPECT_EQ(w.OutFolderEF->Text(), c.field);
    }
    // One dialog for each push of a button, in case order, so index 2 is the first save dialog.
    const auto asked = fw::DialogScript::Asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].Kind, fw::DialogKind::SaveFile);
    EXPECT_EQ(asked[2].SuggestedName, "Untitled");
    EXPECT_FALSE(fs::exists(desktop() + "/Untitled")) << "nothing is created";
}

TEST_F(AppOutputChoicesTest, TheHelpMenuOpensItsPagesAndTheDeviceModelWindow) {
    // Records addresses in place of starting a browser. It is kept as a shared pointer so the test
    // can read the list after handing it over.
    auto opener = std::make_shared<desktop::FakeUrlOpener>();
    desktop::setUrlOpener(opener);
    cWin &w = openWindow();
    w.PopupMenu1->ChooseRow(0);
    w.PopupMenu1->ChooseRow(1);
    EXPECT_EQ(opener->opened, (Strings{HelpPages::kFFmpegUsageURL, HelpPages::kPresetCustomizingURL}));
    EXPECT_EQ(w.PopupMenu1->ListIndex(), -1);

    // Set while the window is already open, so these pass only if the address is looked up at each
    // choice. They are unset right after, because the environment is shared by the whole test
    // process.
    setenv("VIDMORI_HELP_FFMPEG_URL", "https://example.org/ffmpeg-help", 1);
    setenv("VIDMORI_HELP_PRESET_URL", "not an address", 1);
    w.PopupMenu1->ChooseRow(0);
    w.PopupMenu1->ChooseRow(1);
    unsetenv("VIDMORI_HELP_FFMPEG_URL");
    unsetenv("VIDMORI_HELP_PRESET_URL");
    EXPECT_EQ(opener->opened[2], "https://example.org/ffmpeg-help");
    EXPECT_EQ(opener->opened[3], HelpPages::kPresetCustomizingURL) << "an unusable setting falls back";

    // The third row shows the device-model window modally, over the main window.
    w.SetBounds(100, 80, w.Width(), w.Height());
    // The answer is queued before the row is chosen, as choosing it shows a modal window and the
    // test gets control only through this callback. The position is centred on the main window: if
    // that were 500 wide and this window 300, the left edge would be 100 + 200 / 2 = 200.
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&w](fw::Window &win) {
                               auto &kisyu = dynamic_cast<kisyuWindow &>(win);
                               EXPECT_EQ(kisyu.Left(), 100 + (w.Width() - kisyu.Width()) / 2);
                               EXPECT_EQ(kisyu.Top(), 80 + (w.Height() - kisyu.Height()) / 2);
                               // Counted from the end of the list. The address checked below,
                               // which must end in "PSP", confirms that this is the right row.
                               kisyu.KisyuCB->ChooseRow(kisyu.KisyuCB->ListCount() - 8); // "PSP"
                               kisyu.PushButton1->Push();
                               // Ends the modal window, so that the call choosing the menu row can
                               // return.
                               kisyu.Close();
                           }).Expect([](const fw::DialogRequest &r) { EXPECT_EQ(r.WindowTitle, "機種"); }));
    w.PopupMenu1->ChooseRow(2);
    EXPECT_EQ(fw::BeepCount(), 0);
    // Two built-in pages, two from the environment settings and one from the device-model window.
    ASSERT_EQ(opener->opened.size(), 5u);
    EXPECT_EQ(opener->opened[4], std::string(DeviceModelPage::kWikiBaseURL) + "PSP");
    EXPECT_EQ(w.PopupMenu1->ListIndex(), -1);
}

TEST_F(AppOutputChoicesTest, AHelpPageNoBrowserCouldOpenIsSaidWithItsAddress) {
    auto opener = std::make_shared<desktop::FakeUrlOpener>();
    // Makes each attempt report failure while still recording the address.
    opener->result = false;
    desktop::setUrlOpener(opener);
    cWin &w = openWindow();
    const std::vector<std::pair<int, std::string>> cases = {{0, HelpPages::kFFmpegUsageURL},
                                                            {1, HelpPages::kPresetCustomizingURL}};
    for (const auto &[row, address] : cases) {
        SCOPED_TRACE(row);
        // The callback holds the address by reference. That works because the dialog is answered
        // inside this round of the loop, which the pending count below confirms.
        fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text,
                      "ブラウザでページを開けませんでした。次のアドレスをブラウザで開いて下さい...\n" +
                          address);
        }));
        w.PopupMenu1->ChooseRow(row);
        EXPECT_EQ(fw::DialogScript::Pending(), 0);
        EXPECT_EQ(w.PopupMenu1->ListIndex(), -1);
    }
    // Both pages were really tried before the message appeared, and neither was tried twice.
    EXPECT_EQ(opener->opened.size(), 2u);
    EXPECT_EQ(fw::BeepCount(), 0) << "said, not only beeped";
}

TEST_F(AppOutputChoicesTest, ATildeInTheFolderFieldIsTheHomeFolder) {
    const std::string home = (root() / "home").string();
    fs::create_directories(root() / "home" / "Folder");
    cWin &w = openWindow();
    w.AutoCB->SetValue(false);
    // Type 1 takes the job's output path from the folder field. Types 2 and 3 use the temporary
    // folder, which would hide what happens to the tilde.
    w.OutTypeRB[1]->SetValue(true);
    // The tilde counts only as the first character and only when it stands alone or before a
    // slash. "~/" keeps its slash, "~other" is not looked up as another user's home, and an empty
    // field stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"~/Folder", home + "/Folder"},
        {"~", home},
        {"~/", home + "/"},
        {"~other/Folder", "~other/Folder"},
        {"/srv/~/Folder", "/srv/~/Folder"},
        {"Folder~", "Folder~"},
        {"", ""},
    };
    for (const auto &[typed, path] : cases) {
        SCOPED_TRACE(typed);
        w.OutFolderEF->SetText(typed);
        w.AddConvFile(file("a.mov"), "");
        ASSERT_FALSE(w.mFile.empty());
        EXPECT_EQ(w.mFile.back()->OutputFile, path);
        // Applying the choices to a waiting job again reads the field the same way.
        w.mFile.back()->OutputFile.clear();
        // Selects the row just added. No row has been moved, so the last row and the last job
        // belong together. The path was emptied first, so a correct value below can only come from
        // applying again.
        w.ConvFileList->SetListIndex(w.ConvFileList->LastIndex());
        w.FileUpdateSetBB->Push();
        EXPECT_EQ(w.mFile.back()->OutputFile, path);
        EXPECT_EQ(w.OutFolderEF->Text(), typed) << "the field keeps what was typed";
    }
    // The first job is the "~/Folder" one, whose folder was made at the start. The engine's own
    // check finds it because the job holds the expanded path.
    EXPECT_EQ(engine::MissingOutputFolder(*w.mFile.front()), std::nullopt) << "the folder is there";
}

TEST(iPodVolumes, MountPointsAreReadFromTheMountTableWithItsEscapes) {
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "/dev/sdb1 /media/u/MY\\040IPOD vfat rw,nosuid 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sdc1 /run/media/u/back\\134slash\\011tab exfat rw 0 0\n"
                              "broken-line\n";
    // The mount point is the second field of a line. Octal escapes are decoded: \040 is a space,
    // \134 a backslash and \011 a tab. The line with one field is skipped, while /proc is kept,
    // since choosing among the mount points is left to FindiPods.
    EXPECT_EQ(iPodVolumes::MountPointsFromTable(table),
              (std::vector<std::string>{"/", "/media/u/MY IPOD", "/proc", "/run/media/u/back\\slash\ttab"}));
}

TEST(iPodVolumes, OnlyExistingVolumesWithTheControlFolderCountAndNeverTheStartUpVolume) {
    // A writable array is needed, as mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/vm-ipods-XXXXXX";
    const fs::path dir(::mkdtemp(pattern));
    fs::create_directories(dir / "Pod" / "iPod_Control");
    fs::create_directories(dir / "Other");
    // One path for each way to drop out: the root, a missing folder, a folder without iPod_Control
    // and an empty string. The only match is given with a trailing slash.
    const auto found = iPodVolumes::FindiPods(
        {"/", (dir / "Missing").string(), (dir / "Other").string(), (dir / "Pod").string() + "/", ""});
    ASSERT_EQ(found.size(), 1u);
    // The name is the last real path component even though the path ends in a slash, while the
    // root keeps that slash as given.
    EXPECT_EQ(found[0].name, "Pod");
    EXPECT_EQ(found[0].root, (dir / "Pod").string() + "/");
    fs::remove_all(dir);
}

} // namespace
} // namespace apptest
