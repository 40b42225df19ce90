// Draws the download dialog with its proxy area open and its replace question
// for the pictures in docs/. Not a test; run by shoot.sh beside it, under Xvfb
// with the xcb platform (for the real fonts):
//
//   download-dialog-shots OUT_DIR
#include "engine/run/RunTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "app/DocumentLinks.h"
#include "download/DLURLWindow.h"
#include "platform/proxy/FakeProxySource.h"

namespace runtest {
namespace {

// The folder the pictures go to (the program's argument).
fs::path gOut;

class DownloadDialogShots : public RunTest {};

// The answer is pushed before DoTextOpen because that call brings up the dialog the lambda drives;
// control comes back here only after the lambda has pressed PushButton1.
TEST_F(DownloadDialogShots, DialogWithItsProxyAreaOpen) {
    const std::string target = (gOut / "download-dialog-proxy.png").string();
    proxy::setProxySource(std::make_shared<proxy::FakeProxySource>(
        std::vector<proxy::ProxyService>{{{"HTTPEnable", true},
                                          {"HTTPProxy", std::string("proxy.example.jp")},
                                          {"HTTPPort", std::int64_t{8080}}}}));
    DLURLWindow::Install();
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        auto &d = dynamic_cast<DLURLWindow &>(win);
        d.ProxyDT->SetValue(true);
        d.PassCB->SetValue(true);
        d.UserEF->SetText("yamada");
        d.PassEF->SetText("himitsu");
        d.Timer1->Fire();
        d.Show();
        // Half a second of running the event loop lets the shown window get laid out and painted
        // before it is grabbed.
        QTest::qWait(500);
        EXPECT_TRUE(d.Widget()->grab().save(QString::fromStdString(target)));
        d.PushButton1->Push();
    }));
    Globals::DoTextOpen("https://video.example.jp/clips/sample.mov", nullptr);
    // The link handler and the proxy source outlive a test, so both are put back for the next one
    // in this executable.
    DownloadLink::SetHandler({});
    proxy::setProxySource(nullptr);
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(DownloadDialogShots, ReplaceQuestion) {
    const std::string target = (gOut / "download-replace-question.png").string();
    const fs::path desktop = root() / "home" / "Desktop";
    fs::create_directories(desktop);
    // A file already at the save name is what makes OkPB ask the question. Its text is compared at
    // the end.
    std::ofstream(desktop / "sample.mov") << "the user's";
    proxy::setProxySource(std::make_shared<proxy::FakeProxySource>());
    DLURLWindow::Install();
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        auto &d = dynamic_cast<DLURLWindow &>(win);
        d.Show();
        // The question is shown for real, pictured, and answered "保存名を変更する".
        fw::DialogScript::SetActive(false);
        // The timer is armed before OkPB is pushed, since the message box then runs its own event
        // loop and Push does not return until it is answered. The shot fires inside that loop,
        // when the box is the active modal widget.
        QTimer::singleShot(700, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            EXPECT_TRUE(box->grab().save(QString::fromStdString(target)));
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8("保存名を変更する"))
                    b->click();
        });
        d.OkPB->Push();
        fw::DialogScript::SetActive(std::nullopt);
        d.PushButton1->Push();
    }));
    Globals::DoTextOpen("https://video.example.jp/clips/sample.mov", nullptr);
    DownloadLink::SetHandler({});
    proxy::setProxySource(nullptr);
    EXPECT_TRUE(fs::exists(target));
    // Choosing another name must leave the existing file with its bytes.
    EXPECT_EQ(readFile(desktop / "sample.mov"), "the user's");
}

} // namespace
} // namespace runtest

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so a count of 2 means the
    // program name and OUT_DIR.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    // An absolute path keeps the target the same if the working directory changes later. It must
    // be set before the tests run, as they read it.
    runtest::gOut = std::filesystem::absolute(argv[1]);
    return RUN_ALL_TESTS();
}
