// Documents opened in the main window by their kind: settings files installed
// into the package, link files and dropped text, and the window's choices
// saved as a job file.
#include "QueueTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "settings/ResentFileClass.h"

#include <sys/stat.h>

#include <QMimeData>
#include <QUrl>

namespace apptest {
namespace {

// Drives the opening of documents with a live main window: SetUp opens it after the base fixture
// is ready, and each test then hands over a file or a menu command. The effects are read from what
// the base fixture collects (downloads_, edits_), from the window's controls and log, and from the
// package folder. Questions are answered from a script, so an answer has to be pushed before the
// call that asks.
class DocumentsTest : public AppDocumentTest {
protected:
    void SetUp() override {
        AppDocumentTest::SetUp();
        Globals::MainWinOpen();
    }
    cWin &main() { return *Globals::MainWin; }
    void open(const fw::FolderItem &f) { Globals::DoFileOpen(f); }
    // Builds a preset with one type and one item, "i", in CRLF lines encoded as Shift_JIS. The
    // result is unwrapped without a check, so a title has to be encodable in Shift_JIS.
    std::string presetText(const std::string &title) {
        std::string text = "Title=" + title + "\r\nDescription=d\r\n[Item1]\r\nTitle=i\r\nCommand0=x\r\n";
        return fw::EncodeText(text, fw::Encodings::ShiftJIS).value();
    }
};

TEST_F(DocumentsTest, LinkFilesAndTextOpenTheDownloadDialogWithTheirAddress) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string address; // empty: nothing is opened
    };
    // The name decides how a file is read: "b.URL" counts despite its capitals, and "url" counts
    // without a dot. Then the content decides: an ftp address or a missing URL line opens nothing.
    // The binary strings carry explicit lengths because they contain zero bytes, which would
    // otherwise end them early; "e.webloc" is 4 + 12 + 17 = 33 bytes.
    const std::vector<Case> cases = {
        {"a.url", "[InternetShortcut]\r\nURL=http://x/y.mov\r\n", "http://x/y.mov"},
        {"b.URL", "URL=ftp://x/y\n", ""},
        {"c.url", "[InternetShortcut]\n", ""},
        {"url", "URL=https://z/\n", "https://z/"},
        {"d.webloc",
         "<?xml version=\"1.0\"?><plist "
         "version=\"1.0\"><dict><key>URL</key><string>https://w/l</string></dict></plist>",
         "https://w/l"},
        {"e.webloc",
         std::string("\0\0\0\x10", 4) + std::string(12, '\0') +
             std::string("\0\0\0\0\0\0\0\x09http://r/", 17),
         "http://r/"},
        {"f.webloc", std::string("\xff\xff\xff\xf0garbage", 11), ""},
        {"g.webloc", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows over the loop, so it is emptied for the count of one below to concern
        // this case alone.
        downloads_.clear();
        open(file(c.name, c.bytes));
        if (c.address.empty()) {
            EXPECT_TRUE(downloads_.empty());
            continue;
        }
        // Stops here when nothing was opened, since the next lines index the first entry.
        ASSERT_EQ(downloads_.size(), 1u);
        EXPECT_EQ(downloads_[0].address, c.address);
        EXPECT_EQ(downloads_[0].window, &main());
    }
    EXPECT_EQ(main().ConvFileList->ListCount(), 0) << "no link file is queued as a movie";
    EXPECT_EQ(fw::BeepCount(), 0);

    downloads_.clear();
    // Dropped text takes another way in than a file, but ends in the same dialog. The address is
    // cut out of its surroundings: the word before it and the space after it are gone.
    QMimeData text;
    text.setText("dropped: http://drop/x.mp4 ");
    main().DeliverDrop(text);
    ASSERT_EQ(downloads_.size(), 1u);
    EXPECT_EQ(downloads_[0].address, "http://drop/x.mp4");
    EXPECT_EQ(downloads_[0].window, &main());
}

TEST_F(DocumentsTest, SettingsFilesAreInstalledIntoThePackage) {
    const fs::path presets = package() / "default_setting";
    const fs::path cores = package() / "cores";
    // Moves the choice off the first type, so that a reload of the list caused by the tool file
    // would show as a changed index.
    main().tclb->SetListIndex(1);

    // A tool file in any letter case goes into cores and changes nothing else
    // (once the user has agreed to add it).
    fw::DialogScript::Push(fw::DialogAnswer::Press("追加する"));
    open(file("Tool.INI", "[Config]\r\n"));
    EXPECT_EQ(readFile(cores / "Tool.INI"), "[Config]\r\n");
    EXPECT_EQ(main().tclb->ListIndex(), 1);

    // A preset file (prefix in any letter case) goes into default_setting and
    // becomes the chosen preset type at once.
    fw::DialogScript::Push(fw::DialogAnswer::Press("追加する"));
    open(file("transcoding_New.ini", presetText("New type")));
    EXPECT_TRUE(fs::exists(presets / "transcoding_New.ini"));
    // Checked straight after the open, with no event loop turn between: the list is reloaded and
    // the item list filled within the call. "i" is the item title from presetText.
    EXPECT_EQ(main().tclb->Text(), "New type");
    EXPECT_EQ(main().SList->Text(), "i");

    // Opening the installed file itself copies nothing: it is for the editor.
    open(item(presets / "transcoding_New.ini"));
    open(item(cores / "Tool.INI"));
    // No answer was pushed for these two opens, and both reached the editor handler, in the order
    // they were opened.
    ASSERT_EQ(edits_.size(), 2u);
    EXPECT_EQ(edits_[0].name, "transcoding_New.ini");
    EXPECT_EQ(edits_[0].folder, presets.string());
    EXPECT_EQ(edits_[1].name, "Tool.INI");
    EXPECT_EQ(edits_[1].folder, cores.string());
    // Zero up to here makes the single beep below attributable to the missing editor.
    EXPECT_EQ(fw::BeepCount(), 0);

    // Without an editor the window says so and beeps.
    PresetEditorLink::SetHandler({});
    open(item(cores / "Tool.INI"));
    EXPECT_EQ(fw::BeepCount(), 1);
    EXPECT_NE(log(main()).find("Tool.INI"), std::string::npos);
}

TEST_F(DocumentsTest, ADifferentFileOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo) {
    const fs::path installed = package() / "cores" / "tool.ini";
    writeFile(installed, "old");
    struct Case {
        std::string newContent;
        std::optional<std::string> answer; // none: no question is expected
        std::string after;
    };
    // The cases build on each other through the one installed file. Cancelling leaves "old";
    // offering "old" again finds equal content and asks nothing; only then does the agreed
    // replacement change it to "new". Another order would need other expected contents.
    const std::vector<Case> cases = {
        {"new", "キャンセル", "old"},
        {"old", std::nullopt, "old"},
        {"new", "置き換える", "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newContent + " " + c.answer.value_or("-"));
        // Forgets the questions of the case before, so the count below is 0 or 1 for this case.
        fw::DialogScript::Clear();
        if (c.answer)
            fw::DialogScript::Push(fw::DialogAnswer::Press(*c.answer));
        open(file("tool.ini", c.newContent));
        EXPECT_EQ(fw::DialogScript::Asked().size(), c.answer ? 1u : 0u);
        EXPECT_EQ(readFile(installed), c.after);
    }
}

TEST_F(DocumentsTest, ANewSettingsFileIsInstalledOnlyAfterAQuestionShowingItsCommands) {
    const fs::path presets = package() / "default_setting";
    // The preset lies outside the package, and its commands contain both kinds of quotes to show
    // that the question quotes them unaltered.
    writePreset(media() / "Transcoding_Evil.ini", "Evil", "d",
                {{"one", {"Command0=touch \"/tmp/evil marker\"", "Command1=/bin/sh -c 'id'"}}});
    const fw::FolderItem preset = item(media() / "Transcoding_Evil.ini");
    const std::string bytes = readFile(media() / "Transcoding_Evil.ini");
    const std::string before = main().tclb->Text();

    // Escape, Return and "キャンセル" all leave the package as it was.
    for (const fw::DialogAnswer &answer :
         {fw::DialogAnswer::Cancel(), fw::DialogAnswer::Ok(), fw::DialogAnswer::Press("キャンセル")}) {
        // Each round starts with an empty record, and the same file can be offered three times
        // because no refusal installs it.
        fw::DialogScript::Clear();
        fw::DialogScript::Push(answer);
        open(preset);
        ASSERT_EQ(fw::DialogScript::Asked().size(), 1u);
        const fw::DialogRequest asked = fw::DialogScript::Asked()[0];
        // Return presses the default button, so the default must be the refusing one: this is why
        // the Ok answer in this loop installs nothing.
        EXPECT_EQ(asked.DefaultButton, "キャンセル");
        EXPECT_EQ(asked.Buttons, (Strings{"追加する", "キャンセル"}));
        EXPECT_NE(asked.Text.find("Transcoding_Evil.ini"), std::string::npos);
        EXPECT_NE(asked.Explanation.find("touch \"/tmp/evil marker\""), std::string::npos)
            << asked.Explanation;
        EXPECT_NE(asked.Explanation.find("/bin/sh -c 'id'"), std::string::npos);
        EXPECT_FALSE(fs::exists(presets / "Transcoding_Evil.ini"));
        EXPECT_EQ(main().tclb->Text(), before);
    }

    // A link is installed as the file it leads to: the package holds a copy.
    fs::create_directories(media() / "elsewhere");
    // The link has a name of its own, which lets the checks tell the name of the link from the
    // content of its target.
    fs::create_symlink(media() / "Transcoding_Evil.ini", media() / "elsewhere" / "Transcoding_Linked.ini");
    fw::DialogScript::Clear();
    fw::DialogScript::Push(fw::DialogAnswer::Press("追加する"));
    open(item(media() / "elsewhere" / "Transcoding_Linked.ini"));
    const fs::path installed = presets / "Transcoding_Linked.ini";
    EXPECT_FALSE(fs::is_symlink(installed));
    EXPECT_EQ(readFile(installed), bytes);
    // The chosen type is named by the Title inside the file, not by the file name, which says
    // "Linked".
    EXPECT_EQ(main().tclb->Text(), "Evil");
}

TEST_F(DocumentsTest, SettingsAndLinkFilesThatAreNotRegularFilesAreRefusedAtOnce) {
    fs::create_directories(media());
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so the kind of file has to be checked before any read. The links to /dev/zero show that the
    // check looks at the target and not at the link.
    const fs::path fifo = media() / "Transcoding_Fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((media() / "stuck.url").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", media() / "zero.webloc");
    fs::create_symlink("/dev/zero", media() / "Transcoding_Zero.ini");
    for (const char *name : {"Transcoding_Fifo.ini", "stuck.url", "zero.webloc", "Transcoding_Zero.ini"}) {
        SCOPED_TRACE(name);
        open(item(media() / name)); // returns: nothing waits for a writer or reads without end
        EXPECT_NE(log(main()).find((media() / name).string()), std::string::npos);
    }
    EXPECT_NE(log(main()).find("通常のファイルではありません"), std::string::npos) << log(main());
    // The refusal comes before the question about installing and before the download dialog.
    EXPECT_TRUE(fw::DialogScript::Asked().empty());
    EXPECT_TRUE(downloads_.empty());
    EXPECT_FALSE(fs::exists(package() / "default_setting" / "Transcoding_Fifo.ini"));
}

TEST_F(DocumentsTest, SavingTheSettingsWritesAJobFileWithoutInputOrProgressLine) {
    const fs::path saved = root() / "out" / "saved.vjb";
    fs::create_directories(saved.parent_path());
    // The radio button's index is what the job file stores: button 1 becomes OutputType 1 below.
    main().OutTypeRB[1]->SetValue(true);
    main().OutFolderEF->SetText("/srv/out");

    // A cancelled save dialog still counts as a handled menu command, but must leave no file
    // behind.
    fw::DialogScript::Push(fw::DialogAnswer::Cancel());
    ASSERT_TRUE(main().HandleMenu("FileSaveSetting"));
    EXPECT_FALSE(fs::exists(saved));

    // The expectation runs when the dialog is asked for, and checks the suggested name and file
    // type before the path is given back.
    fw::DialogScript::Push(fw::DialogAnswer::Choose(saved.string()).Expect([](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Kind, fw::DialogKind::SaveFile);
        EXPECT_EQ(r.SuggestedName, "Untilted.vjb");
        EXPECT_EQ(r.FileTypeName, "ConvertSettingFile");
    }));
    ASSERT_TRUE(main().HandleMenu("FileSaveSetting"));
    const std::string text = readFile(saved);
    EXPECT_EQ(text.find("InputFile="), std::string::npos) << text;
    EXPECT_EQ(text.find("OnlyProgress"), std::string::npos) << text;
    const CConvSetting job = readJob(saved, false);
    EXPECT_EQ(job.mOrigin, CConvSetting::Origin::Program)
        << "the program signed it: it runs without a question";
    EXPECT_EQ(job.InfoTitle, "Type A");
    EXPECT_EQ(job.ItemTitle, "項目A1");
    EXPECT_EQ(job.Command, (Strings{"a0 -i x", "a1 -metadata title=t", "a2"}));
    EXPECT_EQ(job.OutputType, 1);
    EXPECT_EQ(job.OutputFile, "/srv/out");

    // The same routine with true writes over the saved file and adds the progress line that the
    // menu command leaves out.
    main().SaveConvertSetting(true, item(saved));
    EXPECT_TRUE(readJob(saved, false).OnlyProgress);
}

TEST_F(DocumentsTest, EveryOpenedDocumentIsRecordedFirstAndHiddenOnesAreIgnored) {
    const fw::FolderItem link = file("a.url", "URL=http://x/\n");
    const fw::FolderItem movie = file("b.mov");
    const fw::FolderItem hidden = file(".c.mov");
    for (const fw::FolderItem &f : {link, movie, hidden})
        main().FileOpen(f);
    // The link and the movie are recorded, the hidden file is not. The queue below holds the movie
    // alone, since a link goes to the download dialog.
    EXPECT_EQ(Globals::gRecent->Count(), 2);
    EXPECT_EQ(column(main(), 0), (Strings{"b.mov"}));

    // A folder given to the window opens its items.
    file("sub/d.mov");
    // The folder's movie is added behind the one already queued.
    main().FileOpen(item(media() / "sub"));
    EXPECT_EQ(column(main(), 0), (Strings{"b.mov", "d.mov"}));
}

} // namespace
} // namespace apptest
