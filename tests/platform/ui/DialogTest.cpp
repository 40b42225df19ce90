// Dialogs under the script: answers pushed by a test, requests recorded, and
// an unanswered or unfitting dialog reported instead of waiting.
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using fw::DialogAnswer;
using fw::DialogKind;
using fw::DialogScript;
using fw::MessageDialog;

// Runs the framework's dialogs in two ways. Under the script, answers are pushed before a dialog
// opens and taken in order, requests are recorded for Asked(), and a missing or unfitting answer
// is reported and treated as a cancel. With SetActive(false) the real Qt dialog opens instead; as
// ShowModal blocks, a timer queued beforehand acts from within the dialog's own event loop. The
// script is reached through static calls and thus shared between tests, so a test that switches it
// off ends with SetActive(std::nullopt).
class DialogTest : public fw::testing::UiTest {};

// The roles are easy to misread: the action button is キャンセル, which stays in the program, and the
// cancel button is 終了, which quits. Pressed::Cancel from this question therefore means "quit".
MessageDialog quitQuestion() {
    MessageDialog d;
    d.Icon = MessageDialog::IconStop;
    d.Message = "変換中または変換するファイルが残っています...";
    d.Explanation = "終了してもいいですか？";
    d.ActionButton.Caption = "キャンセル";
    d.CancelButton.Caption = "終了";
    d.CancelButton.Visible = true;
    return d;
}

TEST_F(DialogTest, MessageDialogReturnsThePressedButton) {
    // The first two answers name a button by its caption, the last two by its role. Pressing 終了
    // and answering Cancel() both have to end in Pressed::Cancel.
    struct Case {
        DialogAnswer answer;
        MessageDialog::Pressed pressed;
    };
    std::vector<Case> cases = {
        {DialogAnswer::Press("終了"), MessageDialog::Pressed::Cancel},
        {DialogAnswer::Press("キャンセル"), MessageDialog::Pressed::Action},
        {DialogAnswer::Ok(), MessageDialog::Pressed::Action},
        {DialogAnswer::Cancel(), MessageDialog::Pressed::Cancel},
    };
    for (auto &c : cases) {
        DialogScript::Push(c.answer);
        EXPECT_EQ(quitQuestion().ShowModal(), c.pressed);
    }
    const auto asked = DialogScript::Asked();
    // One request is recorded per ShowModal, in order. The assertion stops the test before
    // asked[0] is read from a list that might be empty.
    ASSERT_EQ(asked.size(), cases.size());
    EXPECT_EQ(asked[0].Kind, DialogKind::MessageDialog);
    EXPECT_EQ(asked[0].Text, "変換中または変換するファイルが残っています...");
    EXPECT_EQ(asked[0].Explanation, "終了してもいいですか？");
    EXPECT_EQ(asked[0].Buttons, (std::vector<std::string>{"キャンセル", "終了"}));
}

// A question whose safe answer is "no": Return and Escape both give it, on the
// real dialog (no script), and the script reports the default it would press.
TEST_F(DialogTest, CancelAsTheDefaultAnswersReturnAndEscape) {
    auto question = [] {
        MessageDialog d;
        d.Icon = MessageDialog::IconCaution;
        d.Message = "実行しますか？";
        d.ActionButton = {"実行する", true};
        d.CancelButton = {"実行しない", true};
        d.CancelIsDefault = true;
        d.Details = "line 1\nline 2";
        return d;
    };
    // Ok() presses the default button, not the action button. In the quit question that was the
    // action; here CancelIsDefault turns the same answer into Pressed::Cancel.
    DialogScript::Push(DialogAnswer::Ok());
    EXPECT_EQ(question().ShowModal(), MessageDialog::Pressed::Cancel);
    ASSERT_EQ(DialogScript::Asked().size(), 1u);
    EXPECT_EQ(DialogScript::Asked()[0].DefaultButton, "実行しない");
    DialogScript::Clear();

    DialogScript::SetActive(false);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        std::string defaultCaption;
        // Queued before ShowModal, because nothing after that call runs until the dialog has
        // closed. The zero timer fires once the dialog's loop is running, when activeModalWidget()
        // can find it.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The caption has to be copied before the key is sent, since the key closes the box
            // and it may be gone by the time ShowModal returns.
            if (box->defaultButton())
                defaultCaption = box->defaultButton()->text().toStdString();
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(question().ShowModal(), MessageDialog::Pressed::Cancel) << key;
        EXPECT_EQ(defaultCaption, "実行しない");
    }
    DialogScript::SetActive(std::nullopt);
}

// A question with a listing, on the real dialog: however long or many its
// lines, it stays within the screen with both buttons in view, and Return and
// Escape give its default, "no". The script sees the listing apart.
TEST_F(DialogTest, AQuestionWithAListingStaysOnTheScreenWithItsButtons) {
    std::string manyLines, manyExplained = "説明";
    // 400 listing lines and an explanation of 401 lines would be far taller than a screen if the
    // dialog simply grew with its text.
    for (int n = 0; n < 400; ++n) {
        manyLines += "\"/opt/Clipmori/cores/ffmpeg\" -i \"/home/u/in.mov\" -f null /dev/null " +
                     std::to_string(n) + "\n";
        manyExplained += "\n    /opt/program" + std::to_string(n);
    }
    // 5000 letters without a blank give word wrapping no place to break, so this one tests the
    // width as the many lines test the height.
    const std::string longWord(5000, 'x');
    struct Case {
        std::string explanation, listing;
    };
    const std::vector<Case> cases = {
        {"実行すると、下のコマンドが動きます。", "curl -T in.mov http://203.0.113.9/up"},
        {manyExplained, manyLines},
        {longWord, longWord + " " + longWord + "\n" + longWord},
    };
    auto question = [](const Case &c) {
        MessageDialog d;
        d.Icon = MessageDialog::IconCaution;
        d.Message = "「x.vjb」はこのプログラムが書いたジョブファイルではありません。実行しますか？";
        d.Explanation = c.explanation;
        d.Listing = c.listing;
        d.ActionButton = {"実行する", true};
        d.CancelButton = {"実行しない", true};
        d.CancelIsDefault = true;
        return d;
    };
    // One scripted round is enough to see that listing and explanation arrive in separate fields.
    // The layout can only be checked on the real dialog further down.
    DialogScript::Push(DialogAnswer::Cancel());
    EXPECT_EQ(question(cases[0]).ShowModal(), MessageDialog::Pressed::Cancel);
    ASSERT_EQ(DialogScript::Asked().size(), 1u);
    EXPECT_EQ(DialogScript::Asked()[0].Listing, cases[0].listing);
    EXPECT_EQ(DialogScript::Asked()[0].Explanation, cases[0].explanation);
    DialogScript::Clear();

    DialogScript::SetActive(false);
    for (const Case &c : cases) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            // Names the case and key in any failure message. The listing is cut to 40 characters
            // because the long ones run to thousands.
            SCOPED_TRACE(c.listing.substr(0, 40) + " " + std::to_string(key));
            std::string defaultCaption;
            QTimer::singleShot(0, [&] {
                QWidget *dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                // availableGeometry leaves out space taken by panels, and frameGeometry includes
                // the title bar, so the comparison covers the window with its decoration.
                const QRect screen = dialog->screen()->availableGeometry();
                const QRect frame = dialog->frameGeometry();
                EXPECT_TRUE(screen.contains(frame))
                    << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y();
                const auto buttons = dialog->findChildren<QPushButton *>();
                EXPECT_EQ(buttons.size(), 2);
                for (const QPushButton *b : buttons) {
                    EXPECT_TRUE(b->isVisible());
                    // isVisible() stays true for a button that lies beyond the dialog's edge, so
                    // its rectangle is checked as well. It is mapped to dialog coordinates first,
                    // because a button's own position is relative to its direct parent.
                    EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size())))
                        << b->text().toStdString();
                    if (b->isDefault())
                        defaultCaption = b->text().toStdString();
                }
                QTest::keyClick(dialog, key);
            });
            EXPECT_EQ(question(c).ShowModal(), MessageDialog::Pressed::Cancel);
            EXPECT_EQ(defaultCaption, "実行しない");
        }
    }
    DialogScript::SetActive(std::nullopt);
}

TEST_F(DialogTest, AQuitFromOutsideEndsTheProgramUnderAQuestionThatCannotBeCancelled) {
    // The program is ended by a signal while a question without a cancel
    // button is up: the question refuses to close, yet every loop ends.
    DialogScript::SetActive(false);
    MessageDialog d;
    d.Message = "「x.vjb」を実行します。";
    d.Listing = "curl -T in.mov http://203.0.113.9/up";
    d.ActionButton = {"OK", true};
    bool answered = false;
    // Runs inside the exec() below, so the dialog's loop is nested in the application's. The 100
    // ms timer is queued before ShowModal blocks and fires within the nested loop. Quitting has to
    // end that loop first, which lets ShowModal return and sets answered, and then the outer one.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { fw::QuitUnattended(); });
        d.ShowModal();
        answered = true;
    });
    QTimer hung; // keeps a broken build from waiting for ever
    hung.setSingleShot(true);
    QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hung.start(30000);
    // Tells the two ways out apart: 0 is the regular quit, while the timer above would make exec()
    // return 1.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(answered);
    DialogScript::SetActive(std::nullopt);
}

TEST_F(DialogTest, MessageBoxAndChoosersTakeTheirAnswers) {
    DialogScript::Push(DialogAnswer::Ok());
    fw::MsgBox("Clipmoriのファイルが正しくインストールされていないようです...");
    // These five answers are queued together and used up in order by the calls below: a file, a
    // cancelled open dialog, a save name, a folder and a volume. Changing the order of the calls
    // means changing the order here.
    DialogScript::Push(DialogAnswer::Choose("/tmp/in/clip.mov"));
    DialogScript::Push(DialogAnswer::Cancel());
    DialogScript::Push(DialogAnswer::Choose("/home/user/Untilted.vjb"));
    DialogScript::Push(DialogAnswer::Choose("/media/card"));
    DialogScript::Push(DialogAnswer::Choose("/mnt/vol"));

    const fw::FileType any{"any", {}, {}, {}, {}};
    const fw::FileType job{"ConvertSettingFile", {".vjb"}, "VJOB", "VdMo", {}};
    auto opened = fw::GetOpenFolderItem(any);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->POSIXPath(), "/tmp/in/clip.mov");
    EXPECT_FALSE(fw::GetOpenFolderItem(any).has_value());
    EXPECT_EQ(fw::GetSaveFolderItem(job, "Untilted.vjb")->Name(), "Untilted.vjb");
    EXPECT_EQ(fw::SelectFolder()->POSIXPath(), "/media/card");
    EXPECT_EQ(fw::SelectVolume()->POSIXPath(), "/mnt/vol");

    const auto asked = DialogScript::Asked();
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(asked[0].Kind, DialogKind::MsgBox);
    // Requests are numbered from the message box at 0; the two open dialogs are 1 and 2, which
    // puts the save dialog at 3.
    EXPECT_EQ(asked[3].Kind, DialogKind::SaveFile);
    EXPECT_EQ(asked[3].FileTypeName, "ConvertSettingFile");
    EXPECT_EQ(asked[3].SuggestedName, "Untilted.vjb");
    EXPECT_EQ(job.DialogFilter(), "ConvertSettingFile (*.vjb)");
    const fw::FileType shown{"any", {}, "", "", "すべてのファイル"};
    EXPECT_EQ(shown.DialogFilter(), "すべてのファイル (*)"); // the caption is what the user reads
    // Matching ignores case and looks at the end of the name, so A.VJB fits while a.vjb.txt does
    // not.
    EXPECT_TRUE(job.Matches("A.VJB"));
    EXPECT_FALSE(job.Matches("a.vjb.txt"));
}

TEST_F(DialogTest, UnansweredOrUnfittingDialogsAreReportedAndCancel) {
    std::vector<std::string> failures;
    DialogScript::SetFailureHandler([&](const std::string &m) { failures.push_back(m); });
    // The counter is not specific to this test, so the check below uses the difference from this
    // starting value.
    const int before = DialogScript::FailureCount();

    EXPECT_FALSE(fw::GetOpenFolderItem(fw::FileType{"any", {}, {}, {}, {}}).has_value());
    EXPECT_EQ(quitQuestion().ShowModal(), MessageDialog::Pressed::Cancel);
    DialogScript::Push(DialogAnswer::Press("はい"));
    EXPECT_EQ(quitQuestion().ShowModal(), MessageDialog::Pressed::Cancel);
    // Ok() carries no path, so it cannot answer a folder chooser. The next answer does carry one
    // but fails because the path is relative.
    DialogScript::Push(DialogAnswer::Ok());
    EXPECT_FALSE(fw::SelectFolder().has_value());
    DialogScript::Push(DialogAnswer::Choose("relative/path"));
    EXPECT_FALSE(fw::GetOpenFolderItem(fw::FileType{}).has_value());

    // The handler set above writes to a local vector, so it must not stay in place after this
    // test; the environment's handlers are installed again before the checks.
    fw::testing::UiEnvironment::InstallHandlers();
    // Two dialogs without an answer, an unknown caption, an Ok() for a chooser and a relative path
    // make five.
    EXPECT_EQ(DialogScript::FailureCount() - before, 5);
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_EQ(failures[0], "unanswered open dialog");
    EXPECT_NE(failures[2].find("no button \"はい\""), std::string::npos);
}

TEST_F(DialogTest, ModalWindowsAreDrivenByTheScript) {
    fw::Window dialog;
    dialog.SetTitle("ダウンロードしてから変換");
    auto &ok = dialog.Add<fw::PushButton>("OkPB");
    ok.SetCaption("OK");
    std::string result;
    // Close() is what lets ShowModal return; setting the result alone would leave the window open.
    ok.OnAction = [&] {
        result = "queued";
        dialog.Close();
    };
    // Called with the window while ShowModal is running, hence the check that it is visible.
    // Push() runs the button's OnAction, which stores the result and closes the window.
    DialogScript::Push(DialogAnswer::DriveWindow([&](fw::Window &w) {
        EXPECT_TRUE(w.Visible());
        w.Get<fw::PushButton>("OkPB").Push();
    }));
    dialog.ShowModal();
    EXPECT_EQ(result, "queued");
    EXPECT_TRUE(dialog.Closed());

    fw::Window second;
    second.SetTitle("環境設定");
    int closes = 0;
    second.OnClose = [&] { ++closes; };
    DialogScript::Push(DialogAnswer::Cancel()); // closed through its close box
    second.ShowModal();
    EXPECT_EQ(closes, 1);
}

TEST_F(DialogTest, BeepsAreCounted) {
    fw::Beep();
    fw::Beep();
    // An exact count: it holds only if the counter stands at zero when this test starts.
    EXPECT_EQ(fw::BeepCount(), 2);
    fw::Keyboard::SetOverride(fw::Keyboard::State{true, false, false, false});
    EXPECT_TRUE(fw::Keyboard::AsyncOptionKey());
    // Removes the forced key state, so that later reads of the keyboard are not answered with the
    // option key held down.
    fw::Keyboard::SetOverride(std::nullopt);
    EXPECT_GE(fw::ScreenCount(), 1);
}

} // namespace
