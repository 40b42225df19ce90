// The QuickTime tool's windows on the offscreen platform: the component list
// window and its filters, and the exporters' settings dialog shown on the
// event-loop thread while the tool waits on a worker thread, its settings
// written to the INI and read again by the next run, and closed by the
// worker's stop, which never waits for the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "../QuickTimeToolSupport.h"
#include "../RewriterTestSupport.h"
#include "foundation/OrlanLapperLog.h"
#include "foundation/TINIFile.h"
#include "platform/framework/Worker.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/ui/ExportSettingsDialog.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ui/QTTypeListWin.h"
#include "tools/ui/ToolWindows.h"

VM_UI_TEST_ENVIRONMENT();

namespace {

using namespace rwtest;

// The export dialog on screen, if one is.
qt::ui::ExportSettingsDialog *visibleExportDialog() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = dynamic_cast<qt::ui::ExportSettingsDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Saves a picture of a widget when VM_SCREENSHOT_DIR names a folder.
void keepPicture(QWidget *widget, const char *name) {
    if (const char *dir = std::getenv("VM_SCREENSHOT_DIR"))
        widget->grab().save(QString::fromUtf8(dir) + "/" + name);
}

std::vector<std::string> column(const fw::Listbox &list, int c) {
    std::vector<std::string> cells;
    for (int r = 0; r < list.ListCount(); ++r)
        cells.push_back(list.Cell(r, c));
    return cells;
}

class ToolWindows : public ::testing::Test {
protected:
    void TearDown() override {
        QTTypeListWin::ResetShared();
        qt::SetExportDialogRunner(nullptr);
        tools::SetComponentListShower(nullptr);
    }
};

TEST_F(ToolWindows, TheComponentListShowsOurExportersUnderEachFilter) {
    auto w = QTTypeListWin::Shared();
    EXPECT_EQ(w->Title(), "QT Components");
    EXPECT_EQ(std::vector<int>({w->Width(), w->Height()}), std::vector<int>({600, 400}));
    EXPECT_EQ(w->PopupMenu1->ListIndex(), 0);
    const int all = w->List->ListCount();
    EXPECT_GT(all, 3) << "a new window lists every component";

    w->ShowFilter("spit");
    EXPECT_EQ(w->PopupMenu1->Text(), "Movie Exporter");
    EXPECT_EQ(column(*w->List, 0), (std::vector<std::string>{"spit", "spit", "spit"}));
    EXPECT_EQ(column(*w->List, 1), (std::vector<std::string>{"3gpp", "mpg4", "MooV"}));
    EXPECT_EQ(column(*w->List, 2), (std::vector<std::string>{"Vdmr", "Vdmr", "Vdmr"}));
    EXPECT_EQ(column(*w->List, 3), (std::vector<std::string>{"3GPP", "MPEG-4", "QuickTime Movie"}));
    keepPicture(w->Widget(), "QTTypeListWin.png");

    // Every other filter lists only its own type.
    for (const char *code : {"eat ", "imco", "mhlr", "grex", "grip"}) {
        w->ShowFilter(code);
        for (const std::string &type : column(*w->List, 0))
            EXPECT_EQ(type, code);
    }
    w->ShowFilter("xyz");
    EXPECT_EQ(w->PopupMenu1->Text(), "All");
    EXPECT_EQ(w->List->ListCount(), all);

    struct Case {
        const char *code, *text;
    };
    for (const Case &c : {Case{"eat ", "Movie Importer"}, Case{"eat", "All"}, Case{"SPIT", "Movie Exporter"},
                          Case{"", "All"}, Case{"imco", "Image Codec"}, Case{"mhlr", "Media Handler"}})
        EXPECT_EQ(QTTypeListWin::GetFilterInfo(c.code), c.text) << c.code;
}

TEST_F(ToolWindows, TheToolsUsageBringsUpTheListFromAWorkerThreadOverTheOwner) {
    const auto owner = fw::NewWindow<fw::Window>();
    owner->SetBounds(40, 30, 700, 500);
    tools::ui::InstallToolWindows([&owner] { return owner.get(); });
    const auto runWithoutArguments = [] {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            auto sink = std::make_shared<OrlanLapper::StringLogSink>();
            const OrlanLapper::TargetCWinGuard target(sink);
            tools::CVI3ZARUzirezu tool("/opt/cores/VI3ZARUzirezu");
            EXPECT_EQ(tool.DoVI3ZARUzirezu(), 1);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 120000));
        worker.join();
    };
    runWithoutArguments();
    // The tool does not wait for the list: it comes up through the event loop.
    auto w = QTTypeListWin::Shared();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Visible(); }));
    EXPECT_EQ(w->PopupMenu1->Text(), "Movie Exporter");
    EXPECT_EQ(w->List->ListCount(), 3);
    EXPECT_EQ(std::vector<int>({w->Left(), w->Top()}), std::vector<int>({40 + 50, 30 + 50}))
        << "centred over the owner";

    // A list on screen stays where the user moved it.
    w->SetBounds(5, 6, 600, 400);
    w->PopupMenu1->SetListIndex(0);
    runWithoutArguments();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->PopupMenu1->Text() == "Movie Exporter"; }));
    EXPECT_EQ(std::vector<int>({w->Left(), w->Top()}), std::vector<int>({5, 6}));
    owner->CloseWithoutAsking();
}

TEST_F(ToolWindows, TheSimpleConversionAcceptsOnlyANamedFile) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string out = dir / "simple.mp4";
    tools::ui::InstallToolWindows();

    // The dialog opens with no file, and OK does nothing until one is named.
    std::vector<bool> okEnabled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = visibleExportDialog();
        if (!dialog)
            return;
        auto *file = dialog->findChild<QLineEdit *>("destination");
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok);
        okEnabled.push_back(ok->isEnabled());
        keepPicture(dialog, "ExportSettingsDialog-simple.png");
        file->setText("  ");
        okEnabled.push_back(ok->isEnabled());
        file->setText(QString::fromStdString(out));
        okEnabled.push_back(ok->isEnabled());
        ok->click();
    });
    poll.start(20);
    std::atomic<bool> done = false;
    std::int32_t result = 99;
    std::string log;
    std::thread worker([&] {
        auto sink = std::make_shared<OrlanLapper::StringLogSink>();
        const OrlanLapper::TargetCWinGuard target(sink);
        tools::CVI3ZARUzirezu tool("\"" + dir / "cores/VI3ZARUzirezu" + "\" \"" + in + "\"");
        result = tool.DoVI3ZARUzirezu();
        log = sink->Text();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 120000));
    worker.join();
    poll.stop();
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(result, 0) << log;
    EXPECT_FALSE(StreamHash(out).empty()) << "a movie was written where the dialog said";
}

TEST_F(ToolWindows, SettingsChosenInTheDialogAreSavedAndUsedByTheNextRun) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    const std::string ini = dir / "export.ini";
    writeFile(ini, ""); // exists, holds no settings: ask and save
    tools::ui::InstallToolWindows();

    // The dialog, when it comes up on this (the event-loop) thread, gets new
    // values and OK.
    bool shownOnEventLoop = false;
    qt::ExportSettings chosen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = visibleExportDialog();
        if (!dialog)
            return;
        shownOnEventLoop = QThread::currentThread() == qApp->thread();
        dialog->findChild<QSpinBox *>("width")->setValue(160);
        dialog->findChild<QSpinBox *>("height")->setValue(120);
        dialog->findChild<QSpinBox *>("videoBitRate")->setValue(200);
        auto *audio = dialog->findChild<QComboBox *>("audioCodec");
        audio->setCurrentIndex(audio->findData(static_cast<qulonglong>(qt::kAudioCodecAMR)));
        auto *rate = dialog->findChild<QComboBox *>("sampleRate");
        rate->setCurrentIndex(rate->findData(16000));
        keepPicture(dialog, "ExportSettingsDialog.png");
        chosen = dialog->Result().settings;
        dialog->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    poll.start(20);

    auto run = [&](const std::string &out) {
        std::atomic<bool> done = false;
        std::int32_t result = 99;
        std::string log;
        std::thread worker([&] {
            auto sink = std::make_shared<OrlanLapper::StringLogSink>();
            const OrlanLapper::TargetCWinGuard target(sink);
            tools::CVI3ZARUzirezu tool("\"" + dir / "cores/VI3ZARUzirezu" + "\" \"" + in + "\" \"" + out +
                                       "\" -c \"" + ini + "\"");
            result = tool.DoVI3ZARUzirezu();
            log = sink->Text();
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 120000));
        worker.join();
        EXPECT_EQ(result, 0) << log;
        return log;
    };
    run(dir / "first.3gp");
    EXPECT_TRUE(shownOnEventLoop);
    poll.stop();

    // The INI reads back to the dialog's settings.
    {
        TINIFile store(ini);
        const fw::ObjectRef container = qttool::PluginContainer(qt::QTAtomContainer());
        tools::CVI3ZARUzirezu reader("x");
        reader.ReadAllAtom(store, container.get(), 0, "0");
        std::vector<std::string> warnings;
        EXPECT_EQ(qt::SettingsFromAtomContainer(qttool::ToolboxContainer(container.get()), qt::FourCC("3gpp"),
                                                warnings),
                  chosen);
        EXPECT_TRUE(warnings.empty());
    }
    EXPECT_EQ(chosen.width, 160);
    EXPECT_EQ(chosen.audioCodec, qt::kAudioCodecAMR);

    // The next run takes them without a dialog (none could be answered now).
    qt::SetExportDialogRunner(nullptr);
    const std::string log = run(dir / "second.3gp");
    EXPECT_NE(log.find("A>Export: no AMR encoder on this system, AAC is used instead"), std::string::npos)
        << log;
    const std::string probe =
        Capture("ffprobe -v error -show_entries stream=width,height,sample_rate -of compact '" +
                dir / "second.3gp" + "'");
    EXPECT_NE(probe.find("width=160|height=120"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=16000"), std::string::npos) << probe;
}

// A worker's owner that goes while the worker waits for the dialog (a window
// closing, the program quitting) stops the worker; the worker stops waiting
// at once and the dialog closes as cancelled. (Were the worker waiting for
// the dialog, the owner's wait for the worker inside the dialog's own event
// loop would never end.)
TEST_F(ToolWindows, TheStopOfTheWorkerThatAskedClosesTheDialog) {
    TempFolder dir;
    const std::string in = MovieFile(Movie::ThreeGpp);
    tools::ui::InstallToolWindows();
    auto worker = std::make_unique<fw::Worker>();
    std::atomic<std::int32_t> result = 99;
    worker->Start([&](std::stop_token stop) {
        auto sink = std::make_shared<OrlanLapper::StringLogSink>();
        const OrlanLapper::TargetCWinGuard target(sink);
        tools::CVI3ZARUzirezu tool("\"" + dir / "cores/VI3ZARUzirezu" + "\" \"" + in + "\" \"" +
                                   dir / "out.3gp" + "\"");
        tool.SetStop(std::move(stop));
        result = tool.Run();
    });
    // When the dialog is up, its asker's owner goes.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (visibleExportDialog() && worker) {
            seen = true;
            worker.reset();
        }
    });
    poll.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !worker; }, 60000));
    ASSERT_TRUE(seen) << "the dialog came up";
    EXPECT_FALSE(worker);
    EXPECT_EQ(result, -2) << "the tool took the unanswered dialog as cancelled";
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleExportDialog(); }, 5000)) << "the dialog closed";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.3gp"));
}

} // namespace
