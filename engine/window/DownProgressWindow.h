#pragma once
// The job progress window: one shared window that lists every progress record
// (DownProgModule::gDPD), at most five rows at a time with a scroll bar for the
// rest. Each row shows a job's name, a round stop button, a progress bar and a
// message line. The window polls the records once a second, shrinks and grows
// to the number of jobs, remembers its place and width in the position file and
// closes itself when no job is left. It never talks to a job: a click on a stop
// button only marks the record (-60, finished, "(中止) "), and the job's own
// window acts on it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/logic/DownProgData.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/System.h"
#include "platform/framework/ui/Window.h"

class DownProgressWindow : public fw::Window {
public:
    static constexpr int kRows = 5;

    // Builds the window hidden (Layout, then CreateControls).
    DownProgressWindow();

    // The shared window: created (hidden, opened) on first use and again after
    // it has closed.
    static std::shared_ptr<DownProgressWindow> Shared();
    // The shared window if one is open; null otherwise (nothing is created).
    static std::shared_ptr<DownProgressWindow> Existing();
    // Drops the shared window (tests, and the end of the program).
    static void ResetShared();

    void Layout();
    void CreateControls();

    // The height of one row: the top of row 0's separator, set by InitWin.
    std::int32_t mOneH = 0;

    std::array<fw::StaticText *, kRows> dName{};
    std::array<fw::Oval *, kRows> dStp{};
    std::array<fw::ProgressBar *, kRows> dBar{};
    std::array<fw::StaticText *, kRows> dMsg{};
    std::array<fw::Separator *, kRows> dSep{};
    fw::ScrollBar *Scr = nullptr;
    fw::TimerControl *InfoTimer = nullptr;

    void dName_Open(int index);
    // A click on a stop button; false: the click is not tracked further.
    bool dStp_MouseDown(int index, int x, int y);
    void dBar_Open(int index);
    void dMsg_Open(int index);
    // The refresh, once a second.
    void InfoTimer_Action();
    void Event_Resized() override;
    void Event_Moved() override;
    void Event_Close() override;
    void Event_Open() override;

    // Appends the record to gDPD; when it is the only entry, places and shows the
    // window. Returns the record added.
    std::shared_ptr<DownProgData> AddDownData(std::shared_ptr<DownProgData> record);
    // Places and sizes the window from the position globals and lays out the rows.
    void InitWin();
    // Replaces a stored position no screen holds (see CheckPosition) in the globals.
    void CheckWindowPosition();

    // The position check on its own: a left or top of 0 gets the default (screen
    // 0's width - width - 15, screen 0's top + 50); a position that no screen
    // holds with a 10-pixel margin gets the default for both.
    static void CheckPosition(const std::vector<fw::ScreenBounds> &screens, int width, std::int32_t &left,
                              std::int32_t &top);

private:
    void fitRowLines();
};
