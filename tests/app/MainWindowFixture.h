#pragma once
// A started program with its main window at hand, for the tests of the
// window's own behaviour: no real volumes (VIDMORI_VOLUMES_DIR points into the
// test's folder), a quit that only counts, and the desktop services and the
// tag editor put back after each test.
#include "tests/support/AppTestSupport.h"

#include "app/TagEditorLink.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/OpenURL.h"
#include "platform/desktop/Reveal.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/System.h"

#include <QCoreApplication>
#include <QEvent>

namespace apptest {

class MainWindowFixture : public AppTest {
protected:
    using Strings = std::vector<std::string>;

    void SetUp() override {
        AppTest::SetUp();
        writePackage();
        const char *old = ::getenv("VIDMORI_VOLUMES_DIR");
        savedVolumes_ = old ? std::optional<std::string>(old) : std::nullopt;
        fs::create_directories(volumes());
        setenv("VIDMORI_VOLUMES_DIR", volumes().c_str(), 1);
        fw::SetQuitAction([this] { ++quits_; });
        app_ = std::make_unique<App>();
        ASSERT_TRUE(app_->Event_Open());
    }
    void TearDown() override {
        fw::Keyboard::SetOverride(std::nullopt);
        desktop::setUrlOpener(nullptr);
        desktop::setRevealer(nullptr);
        desktop::setLauncher(nullptr);
        TagEditorLink::SetHandler({});
        Globals::Reset();
        releaseClosedWindows();
        app_.reset();
        fw::SetQuitAction({});
        if (savedVolumes_)
            setenv("VIDMORI_VOLUMES_DIR", savedVolumes_->c_str(), 1);
        else
            unsetenv("VIDMORI_VOLUMES_DIR");
        AppTest::TearDown();
    }

    cWin &openWindow() {
        Globals::MainWinOpen();
        return *Globals::MainWin;
    }
    // A file (empty unless told) below the test's media folder.
    fw::FolderItem file(const std::string &name, const std::string &bytes = {}) {
        writeFile(root() / "media" / name, bytes);
        return *fw::FolderItem::FromPath((root() / "media" / name).string());
    }
    Strings column(const cWin &w, int c) const {
        Strings out;
        for (int r = 0; r < w.ConvFileList->ListCount(); ++r)
            out.push_back(w.ConvFileList->Cell(r, c));
        return out;
    }
    static Strings rows(const fw::PopupMenu &menu) {
        Strings out;
        for (int i = 0; i < menu.ListCount(); ++i)
            out.push_back(menu.IsSeparator(i) ? "-" : menu.List(i));
        return out;
    }
    // Windows that closed are let go on the event loop's next turn.
    static void releaseClosedWindows() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    fs::path volumes() const { return root() / "volumes"; }
    int quits() const { return quits_; }
    App &app() { return *app_; }

private:
    std::unique_ptr<App> app_;
    std::optional<std::string> savedVolumes_;
    int quits_ = 0;
};

} // namespace apptest
