#pragma once
// The setup program's window: step 1 the name of the package folder, step 2
// Confirm (the package's page), step 3 Start with the proxy fields, one row per
// download, and the copy progress.
//
// Start makes one DownloadThread per line of the download list; their reports
// come back to the window's thread as queued calls. The completion poll
// (Timer1), the two install triggers (Timer2, Timer4) and the install poll
// (Timer3) then hand over to the Installer thread. A failed download, a
// download that never unpacks within UnpackTimeLimitMs, a package that lacks
// what the main program needs, and a failed copy end the run with a message
// and bring the window back to where Start can be pressed again. Closing the
// window (or quitting) stops the downloads and the copying and waits for their
// threads. The run's private download folder goes on every way out: when the
// run ends, before the done message, and when the window closes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ui/Window.h"
#include "setup/DownloadThread.h"
#include "setup/Installer.h"
#include "setup/SetupSettings.h"

class MacOSXProxySettings;
class QObject;

namespace fw {
class EditField;
class Listbox;
class PushButton;
class StaticText;
class ProgressBar;
class TimerControl;
} // namespace fw

namespace setup {

class Window1 : public fw::Window {
public:
    explicit Window1(SetupSettings settings = SetupSettings::Load());
    ~Window1() override;

    // Handlers, bound to the buttons and timers of the same names.
    void PushButton1_Action();
    void Timer1_Action();
    void Timer3_Action();
    void PushButton3_Action();
    void Timer2_Action();
    void Timer4_Action();
    void Event_Open() override;
    void Event_Close() override;
    void run();

    // The system's proxy settings, read when the window opens; Start writes the
    // HTTP host and port of the fields into them.
    std::shared_ptr<MacOSXProxySettings> mProxy;
    // True once the installation has begun copying.
    bool mCopyStart = false;

    // Stops the downloads and the copying, waits for their threads and deletes
    // the run's download folder. Closing the window does this.
    void Shutdown();

    const SetupSettings &Settings() const { return settings_; }
    // How long the install poll waits for the unpacked items.
    int UnpackTimeLimitMs = 60000;
    // Bounds of the unpacking.
    archive::ExtractLimits Limits;
    // The copying thread (tests hold its steps).
    Installer &CopyThread() { return installer_; }
    // Every row text the window accepts, with its row (tests).
    std::function<void(int, const std::string &)> OnRowText;
    // The largest maximum the progress bar had in this run (tests).
    int BarMaximumSeen() const { return barMaximumSeen_; }

    // The number in a text as the framework's Val reads an integer: leading
    // blanks, a sign and digits; 0 when there is none.
    static std::int32_t Val(const std::string &text);

private:
    void build();
    void post(std::function<void()> call);
    void apply(const DownloadReport &report);
    void applyInstall(const InstallReport &report);
    void stopRun();
    void endRun(const std::string &message);
    void finishInstall();
    void resetBar();
    void setStatus(const std::string &text);
    void setRow(int row, const std::string &text);
    bool unpackTimedOut() const;

    fw::EditField &field(const char *name) const;
    fw::Listbox &list() const;
    fw::StaticText &status() const;
    fw::ProgressBar &bar() const;
    fw::TimerControl &timer(const char *name) const;
    fw::PushButton &button(const char *name) const;

    SetupSettings settings_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<DownloadRun> run_;
    std::vector<std::unique_ptr<DownloadThread>> threads_;
    Installer installer_;
    int runId_ = 0;
    int packageRow_ = -1; // the row of the package archive's download
    int barMaximumSeen_ = 0;
    std::chrono::steady_clock::time_point checkingSince_;
};

} // namespace setup
