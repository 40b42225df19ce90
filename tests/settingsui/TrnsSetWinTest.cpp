// The preset file editor: opening, renumbering, the save questions, the bytes
// written and the main window's menus read anew.
#include "tests/support/AppTestSupport.h"

#include "app/DocumentLinks.h"
#include "app/TransMenus.h"
#include "platform/framework/Text.h"
#include "settingsui/SettingsWindows.h"
#include "settingsui/TrnsSetWin.h"

namespace apptest {
namespace {

using fw::DialogAnswer;

// The call to value() takes the conversion for granted, so give this helper only characters that
// Shift_JIS can hold, such as 項目 or 二. The results are compared with the raw bytes read back from
// a preset file.
std::string sjis(const std::string &utf8) {
    return fw::EncodeText(utf8, fw::Encodings::ShiftJIS).value();
}

// Fixture with one known preset, an App and its main window. A test reaches the editor by the same
// path as the user: it chooses a type in the menu and presses the button. Dialogs are answered
// from answers pushed beforehand, in the order they will come up.
class TrnsSetWinTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        writePackage();
        // A preset written elsewhere: LF line ends, blocks numbered 5 and 9.
        writeFile(
            presets() / "Transcoding_Z.ini",
            sjis("Title=Type Z\nDescription=説明Z\n[Item5]\nTitle=項目\nCommand0=z0\n[Item9]\nTitle=二\n"));
        // The preset file is already on disk here, because the main window fills its type menu
        // from the preset folder and editType looks for "Type Z" there.
        app_ = std::make_unique<App>();
        SettingsWindows::Install();
        main_ = &openMainWindow(*app_);
    }
    // The shared state, Globals and the editor link's handler, is cleared while the App still
    // exists, and the base class cleans up last. A handler left in place would carry over into the
    // next test.
    void TearDown() override {
        Globals::Reset();
        PresetEditorLink::SetHandler({});
        app_.reset();
        AppTest::TearDown();
    }

    fs::path presets() const { return package() / "default_setting"; }
    // The editor windows open now, the frontmost first.
    static std::vector<TrnsSetWin *> editors() {
        // The cast drops the main window and other kinds of window, so the count of the result is
        // the count of open preset editors.
        std::vector<TrnsSetWin *> found;
        for (fw::Window *w : fw::Window::All())
            if (auto *e = dynamic_cast<TrnsSetWin *>(w))
                found.push_back(e);
        return found;
    }
    // Opens the type titled title through the main window's "設定編集".
    TrnsSetWin &editType(const std::string &title) {
        // A title that is not in the menu leaves the earlier choice in place, and the button would
        // then open that type instead. No other editor may be open at the call, since exactly one
        // is expected afterwards.
        for (int i = 0; i < main_->tclb->ListCount(); ++i)
            if (main_->tclb->List(i) == title)
                main_->tclb->SetListIndex(i);
        main_->SaveBB->Push();
        EXPECT_EQ(editors().size(), 1u);
        return *editors().front();
    }
    // Besides pressing the button, the answer checks both texts of the question, so using it also
    // proves that this dialog, and not another, was the one shown.
    static DialogAnswer overwriteQuestion(std::string button) {
        return DialogAnswer::Press(std::move(button)).Expect([](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text, "上書き保存していいですか？");
            EXPECT_EQ(r.Explanation, "新たに保存する場合は、別名で保存を行って下さい...");
        });
    }

    std::unique_ptr<App> app_;
    // Borrowed from openMainWindow; the fixture does not delete it.
    cWin *main_ = nullptr;
};

TEST_F(TrnsSetWinTest, ASavedPresetIsShiftJISWithCRLFAndInTheMenusAtOnce) {
    TrnsSetWin &ed = editType("Type Z");
    EXPECT_EQ(ed.Title(), "Transcoding_Z.ini");
    // Opening turns the LF line ends into CRLF but leaves the numbers 5 and 9 alone. Neither
    // counts as a change, so the editor starts unmodified.
    EXPECT_EQ(ed.ef->Text(),
              "Title=Type "
              "Z\r\nDescription=説明Z\r\n[Item5]\r\nTitle=項目\r\nCommand0=z0\r\n[Item9]\r\nTitle=二\r\n");
    EXPECT_FALSE(ed.mDirty);
    EXPECT_FALSE(ed.Modified());
    EXPECT_TRUE(ed.mFirstTime);

    ed.ef->SetText(fw::ReplaceB(ed.ef->Text(), "Type Z", "Type Ｚ改"));
    EXPECT_TRUE(ed.Modified());
    // Declined: nothing written, but the editor shows the renumbered text.
    fw::DialogScript::Push(overwriteQuestion("キャンセル"));
    // Renumbering comes before the question, so declining still leaves [Item0] in the editor. The
    // file is searched for the Shift_JIS bytes of 改, a character found only in the edited title.
    EXPECT_TRUE(ed.HandleMenu("FileSave"));
    EXPECT_NE(ed.ef->Text().find("[Item0]"), std::string::npos);
    EXPECT_EQ(readFile(presets() / "Transcoding_Z.ini").find(sjis("改")), std::string::npos);
    // The flag marks that the overwrite question is still to be asked. Declining leaves it set, so
    // the next save asks again.
    EXPECT_TRUE(ed.mFirstTime);
    EXPECT_TRUE(ed.Modified());

    fw::DialogScript::Push(overwriteQuestion("OK"));
    EXPECT_TRUE(ed.HandleMenu("FileSave"));
    // The blocks are numbered by position from 0: [Item5] becomes [Item0] and [Item9] becomes
    // [Item1]. Command0 keeps its number, as it is counted within its block.
    const std::string expected =
        "Title=Type "
        "Ｚ改\r\nDescription=説明Z\r\n[Item0]\r\nTitle=項目\r\nCommand0=z0\r\n[Item1]\r\nTitle=二\r\n";
    EXPECT_EQ(readFile(presets() / "Transcoding_Z.ini"), sjis(expected));
    EXPECT_EQ(ed.ef->Text(), expected);
    EXPECT_FALSE(ed.Modified());
    EXPECT_EQ(main_->tclb->List(main_->tclb->ListCount() - 1), "Type Ｚ改") << "the menus are read anew";
    EXPECT_EQ(main_->tclb->Text(), "Type Ｚ改") << "and the saved preset stays chosen";

    // The second save asks no more.
    ed.ef->SetText(ed.ef->Text() + "Command1=z1\r\n");
    // No answer is scripted for this save. The added Command1 line ends up under [Item1], the last
    // block, and nothing is left to renumber.
    EXPECT_TRUE(ed.HandleMenu("FileSave"));
    EXPECT_EQ(readFile(presets() / "Transcoding_Z.ini"), sjis(expected + "Command1=z1\r\n"));
}

TEST_F(TrnsSetWinTest, AfterSavingAsTheTypeChosenIsTheSavedPresetOrStays) {
    fs::create_directories(root() / "elsewhere");
    struct Case {
        const char *what;
        fs::path target;
        std::string chosen; // 機種 after the save
    };
    // Both files are written with the title "Type Y". The second case still expects "Type Z",
    // which shows that the choice depends on where the file was saved and not on the title in its
    // text.
    const Case cases[] = {
        {"a new preset in the preset folder", presets() / "Transcoding_Y.ini", "Type Y"},
        {"a file outside the preset folder", root() / "elsewhere" / "Transcoding_W.ini", "Type Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrnsSetWin &ed = editType("Type Z");
        // If Type Z were the first row, a menu that fell back to row 0 after being read anew would
        // look the same as one that kept the choice, and the second case would prove nothing.
        ASSERT_NE(main_->tclb->ListIndex(), 0) << "not the type a fresh menu chooses";
        ed.ef->SetText(fw::ReplaceB(ed.ef->Text(), "Type Z", "Type Y"));
        fw::DialogScript::Push(DialogAnswer::Choose(c.target.string()));
        EXPECT_TRUE(ed.HandleMenu("FileSaveAs"));
        EXPECT_TRUE(fs::exists(c.target));
        EXPECT_EQ(main_->tclb->Text(), c.chosen);
        EXPECT_EQ(main_->SList->Text(), "項目") << "with its first item";
        ed.Close();
        EXPECT_TRUE(ed.Closed());
        // In the second case there is no such file, and remove then just returns false. Dropping
        // cds and filling the menu again makes the next round start from the folder as it now is.
        fs::remove(presets() / "Transcoding_Y.ini");
        MClipmori::cds.reset();
        main_->tclb->SetTransData();
    }
}

TEST_F(TrnsSetWinTest, UnsavedChangesAreNeverLostSilently) {
    TrnsSetWin &ed = editType("Type Z");
    const std::string opened = ed.ef->Text();

    // A change of letter case alone is a change.
    ed.ef->SetText(fw::ReplaceB(opened, "Type Z", "type z"));
    EXPECT_TRUE(ed.mDirty);
    // Putting the opened text back clears the flag, so it reflects a comparison with that text and
    // not whether an edit has taken place.
    ed.ef->SetText(opened);
    EXPECT_FALSE(ed.mDirty);

    // Closing with changes asks; キャンセル keeps the window, 保存しない closes it.
    ed.ef->SetText(opened + "x");
    fw::DialogScript::Push(DialogAnswer::Press("キャンセル").Expect([](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, "「Transcoding_Z.ini」への変更を保存しますか？");
    }));
    EXPECT_TRUE(ed.HandleMenu("FileClose"));
    EXPECT_FALSE(ed.Closed());
    // 保存 with the overwrite question declined keeps it too.
    fw::DialogScript::Push(DialogAnswer::Press("保存"));
    // Two dialogs follow each other here: first 保存 in the closing question, then the overwrite
    // question. Declining the second must also stop the close, or the edit would be lost.
    fw::DialogScript::Push(overwriteQuestion("キャンセル"));
    ed.Close();
    EXPECT_FALSE(ed.Closed());

    // Characters Shift_JIS cannot hold are named and nothing is written.
    const std::string before = readFile(presets() / "Transcoding_Z.ini");
    ed.ef->SetText(opened + "Description=😀 €\r\n");
    fw::DialogScript::Push(DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
        EXPECT_NE(r.Text.find("「😀」「€」"), std::string::npos) << r.Text;
    }));
    // The encoding is checked before the overwrite question, so a single scripted answer is
    // enough. Both characters are named in one message, in the order they occur.
    ed.HandleMenu("FileSave");
    EXPECT_EQ(readFile(presets() / "Transcoding_Z.ini"), before);
    EXPECT_TRUE(ed.mFirstTime) << "the question was not reached";

    fw::DialogScript::Push(DialogAnswer::Press("保存しない"));
    ed.Close();
    EXPECT_TRUE(ed.Closed());
    EXPECT_EQ(readFile(presets() / "Transcoding_Z.ini"), before);
}

TEST_F(TrnsSetWinTest, FileNewStartsFromTheSampleAndSavesUnderAChosenName) {
    // The bundle's sample preset, as the build puts it there.
    writeFile(program().parent_path().parent_path() / "Resources" / "Transcoding_Sample",
              readFile(fs::path(VIDMORI_SOURCE_DIR) / "app" / "resources" / "Transcoding_Sample"));
    EXPECT_TRUE(app_->HandleMenu("FileNew"));
    ASSERT_EQ(editors().size(), 1u);
    TrnsSetWin &ed = *editors().front();
    EXPECT_EQ(ed.Title(), "Untitled");
    // Without a file of its own, the editor has to ask for a name on FileSave as well, which is
    // why the loop below expects the same chooser from both menu items.
    EXPECT_FALSE(ed.mFile.has_value());
    EXPECT_TRUE(ed.Modified()) << "the sample was put in after the window opened";
    const std::string sample = ed.ef->Text();
    EXPECT_TRUE(fw::StartsWithText(sample, "Title=")) << sample;
    EXPECT_NE(sample.find("[Item1]\r\n"), std::string::npos) << "a valid preset with CRLF line ends";

    // A cancelled chooser leaves the renumbered text and writes nothing. Both
    // choosers open in the folder the main window reads presets from.
    for (const char *item : {"FileSave", "FileSaveAs"}) {
        fw::DialogScript::Push(DialogAnswer::Cancel().Expect([this](const fw::DialogRequest &r) {
            EXPECT_EQ(r.SuggestedName, "Transcoding_Untitle.ini");
            EXPECT_EQ(r.Folder, presets().string());
        }));
        ed.HandleMenu(item);
    }
    // The sample's numbering becomes [Item0] onwards even though both choosers were cancelled:
    // renumbering comes before the chooser, as it does before the overwrite question.
    EXPECT_NE(ed.ef->Text().find("[Item0]"), std::string::npos);
    EXPECT_EQ(ed.Title(), "Untitled");

    const fs::path target = presets() / "Transcoding_New.ini";
    fw::DialogScript::Push(DialogAnswer::Choose(target.string()));
    // The chooser is the one dialog scripted here, since a name picked in it brings no overwrite
    // question for this new file.
    ed.HandleMenu("FileSave");
    EXPECT_EQ(ed.Title(), "Transcoding_New.ini");
    EXPECT_EQ(readFile(target), sjis(ed.ef->Text()));
    EXPECT_FALSE(ed.Modified());
    ASSERT_TRUE(MClipmori::cds);
    // Count() equals the index of the last row, one less than the number of rows. The loop below
    // therefore runs i from 0 up to and including Count(), pairing menu row i with entry i.
    EXPECT_EQ(MClipmori::cds->Count(), main_->tclb->ListCount() - 1);
    bool listed = false;
    for (int i = 0; i < main_->tclb->ListCount(); ++i)
        listed = listed || (main_->tclb->List(i) == MClipmori::cds->Title(i) &&
                            MClipmori::cds->File(i).fName == "Transcoding_New.ini");
    EXPECT_TRUE(listed) << "the new preset is in the menu";

    // The first save onto the file still asks.
    ed.ef->SetText(ed.ef->Text() + "\r\n");
    fw::DialogScript::Push(overwriteQuestion("OK"));
    ed.HandleMenu("FileSave");
    EXPECT_FALSE(ed.Modified());
}

TEST_F(TrnsSetWinTest, OpenAndWriteFailuresAreReported) {
    fw::DialogScript::Push(DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, "「Transcoding_Gone.ini」を開けませんでした...");
    }));
    EXPECT_EQ(TrnsSetWin::Open("Transcoding_Gone.ini", *fw::FolderItem::FromPath(presets().string())),
              nullptr);
    // A failed open must leave no half-made editor among the open windows.
    EXPECT_TRUE(editors().empty());

    TrnsSetWin &ed = editType("Type Z");
    // The missing folder makes the write fail after a name was chosen, so the chooser's answer
    // comes first and the error's second. Title and mFile may change only once the write has
    // succeeded.
    fw::DialogScript::Push(DialogAnswer::Choose((root() / "no-such-folder" / "x.ini").string()));
    fw::DialogScript::Push(DialogAnswer::Ok().Expect(
        [](const fw::DialogRequest &r) { EXPECT_EQ(r.Text, "「x.ini」を保存できませんでした..."); }));
    ed.HandleMenu("FileSaveAs");
    EXPECT_EQ(ed.Title(), "Transcoding_Z.ini") << "the window keeps its file";
    EXPECT_EQ(ed.mFile->Name(), "Transcoding_Z.ini");
}

} // namespace
} // namespace apptest
