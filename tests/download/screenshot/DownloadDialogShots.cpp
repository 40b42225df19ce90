// Pictures of the dialog with its proxy area open and of its replace
// question, for the documentation: run only when VIDMORI_SCREENSHOT_DIR names
// the folder to write them to (an absolute path; under Xvfb with
// QT_QPA_PLATFORM=xcb for the real fonts).
#include "engine/run/RunTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "app/DocumentLinks.h"
#include "download/DLURLWindow.h"
#include "platform/proxy/FakeProxySource.h"

namespace runtest {
namespace {

class DownloadScreenshot : public RunTest {};

TEST_F(DownloadScreenshot, DialogWithItsProxyAreaOpen) {
    const char *folder = ::getenv("VIDMORI_SCREENSHOT_DIR");
    if (!folder || !*folder)
        GTEST_SKIP() << "VIDMORI_SCREENSHOT_DIR is not set";
    const std::string target = std::string(folder) + "/download-dialog-proxy.png";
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
        QTest::qWait(500);
        EXPECT_TRUE(d.Widget()->grab().save(QString::fromStdString(target)));
        d.PushButton1->Push();
    }));
    Globals::DoTextOpen("https://video.example.jp/clips/sample.mov", nullptr);
    DownloadLink::SetHandler({});
    proxy::setProxySource(nullptr);
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(DownloadScreenshot, ReplaceQuestion) {
    const char *folder = ::getenv("VIDMORI_SCREENSHOT_DIR");
    if (!folder || !*folder)
        GTEST_SKIP() << "VIDMORI_SCREENSHOT_DIR is not set";
    const std::string target = std::string(folder) + "/download-replace-question.png";
    const fs::path desktop = root() / "home" / "Desktop";
    fs::create_directories(desktop);
    std::ofstream(desktop / "sample.mov") << "the user's";
    proxy::setProxySource(std::make_shared<proxy::FakeProxySource>());
    DLURLWindow::Install();
    fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &win) {
        auto &d = dynamic_cast<DLURLWindow &>(win);
        d.Show();
        // The question is shown for real, pictured, and answered "保存名を変更する".
        fw::DialogScript::SetActive(false);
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
    EXPECT_EQ(readFile(desktop / "sample.mov"), "the user's");
}

} // namespace
} // namespace runtest
