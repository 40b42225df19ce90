/*
 * Shows the progress records of gDPD in rows that are built once and refilled by a timer.
 * AddDownData appends a record and shows the window for the first one, InitWin places the window
 * and derives the row height, and InfoTimer_Action then copies the visible records into the rows
 * and closes the window when none remain. Entry 0 of gDPD is never displayed, so row i at scroll
 * value s stands for entry s + i + 1. CreateControls must run before InitWin, which measures row
 * 0.
 */
#include "engine/window/DownProgressWindow.h"

#include <algorithm>
#include <string>

#include "engine/logic/JobErrors.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/TextMetrics.h"

namespace {

// A closed window stays here until Shared replaces it or ResetShared drops it, so a reader must
// test Closed() as well as null.
std::shared_ptr<DownProgressWindow> gShared;

constexpr std::uint32_t kStopRed = 0x7F0000;

} // namespace

DownProgressWindow::DownProgressWindow() {
    Layout();
    CreateControls();
}

std::shared_ptr<DownProgressWindow> DownProgressWindow::Shared() {
    if (!gShared || gShared->Closed())
        gShared = fw::NewWindow<DownProgressWindow>();
    return gShared;
}

std::shared_ptr<DownProgressWindow> DownProgressWindow::Existing() {
    return gShared && !gShared->Closed() ? gShared : nullptr;
}

void DownProgressWindow::ResetShared() {
    if (gShared && !gShared->Closed())
        gShared->CloseWithoutAsking();
    gShared.reset();
}

void DownProgressWindow::Layout() {
    SetTitle("ダウンロード中");
    SetFrame(FrameDocument);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(false);
    SetResizable(true);
    SetMinWidth(265);
    SetMaxWidth(32000);
    SetWidth(265);
    // A starting value: InitWin cuts the height to one row, and the refresh then sets it from the
    // number of jobs.
    SetHeight(365);
}

void DownProgressWindow::CreateControls() {
    // Every row is created at row 0's place; InitWin moves rows 1 to 4 down once the row height is
    // known. The handlers copy i because the loop variable is gone when they run.
    for (int i = 0; i < kRows; ++i) {
        auto &name = AddElement<fw::StaticText>("dName", i);
        name.SetBounds(10, 8, 200, 15);
        name.LockRight = true;
        name.SetTextSize(11);
        name.SetBold(true);
        name.SetTextColor(0x000000);
        name.SetTextAlign(fw::StaticText::AlignLeft);
        name.OnOpen = [this, i] { dName_Open(i); };
        dName[i] = &name;

        auto &stop = AddElement<fw::Oval>("dStp", i);
        stop.SetBounds(229, 8, 10, 10);
        stop.LockLeft = false;
        stop.LockRight = true;
        stop.SetFillColor(kStopRed);
        stop.SetBorderColor(0x000000);
        stop.SetBorderWidth(1);
        stop.OnMouseDown = [this, i](int x, int y) { return dStp_MouseDown(i, x, y); };
        dStp[i] = &stop;

        auto &bar = AddElement<fw::ProgressBar>("dBar", i);
        bar.SetBounds(10, 23, 230, 12);
        bar.LockRight = true;
        bar.SetValue(0);
        bar.OnOpen = [this, i] { dBar_Open(i); };
        dBar[i] = &bar;

        auto &msg = AddElement<fw::StaticText>("dMsg", i);
        msg.SetBounds(10, 39, 230, i == 0 ? 15 : 16);
        msg.LockRight = true;
        msg.SetTextSize(10);
        msg.SetTextColor(0x000000);
        msg.SetTextAlign(fw::StaticText::AlignLeft);
        msg.OnOpen = [this, i] { dMsg_Open(i); };
        dMsg[i] = &msg;

        auto &sep = AddElement<fw::Separator>("dSep", i);
        sep.SetBounds(5, 55, 240, 4);
        sep.LockRight = true;
        dSep[i] = &sep;
    }

    fitRowLines();

    // No scroll handler is attached: InfoTimer_Action reads the value, so the rows follow at the
    // next tick, up to a second later.
    Scr = &Add<fw::ScrollBar>("Scr");
    Scr->SetBounds(250, 0, 16, Height() - 15);
    Scr->LockLeft = false;
    Scr->LockRight = true;
    Scr->LockBottom = true;
    Scr->SetMinimum(0);
    Scr->SetMaximum(0);
    Scr->SetValue(0);
    Scr->SetLineStep(1);
    Scr->SetPageStep(20);
    Scr->SetLiveScroll(false);

    InfoTimer = &Add<fw::TimerControl>("InfoTimer");
    InfoTimer->SetPeriod(1000);
    InfoTimer->OnAction = [this] { InfoTimer_Action(); };
    InfoTimer->SetMode(fw::Timer::ModeMultiple);

    // The window has no menu bar: the quit's shortcut works here as in the
    // main window.
    AddShortcut("Cmd+Q", [] { fw::Quit(); });
}

// The name and message lines are at least as tall as their text needs (the
// Japanese fallback font is taller than the designed 15 pixels); the stop
// button, the bar, the message line and the separator keep their distances to
// the line above, so the row height mOneH grows with the fonts.
void DownProgressWindow::fitRowLines() {
    // With a name line of 19 pixels at top 8, the stop button moves down by (19 - 15) / 2 = 2, the
    // bar starts at 27, the message at 27 + 12 + 4 = 43 and, with a message line of 15, the
    // separator at 59 instead of 55.
    const int nameHeight = std::max(dName[0]->Height(), fw::LineHeight(*dName[0]));
    const int msgHeight = std::max(dMsg[0]->Height(), fw::LineHeight(*dMsg[0]));
    for (int i = 0; i < kRows; ++i) {
        dName[i]->SetHeight(nameHeight);
        dStp[i]->SetTop(dName[i]->Top() + (nameHeight - 15) / 2);
        dBar[i]->SetTop(dName[i]->Top() + nameHeight);
        dMsg[i]->SetTop(dBar[i]->Top() + dBar[i]->Height() + 4);
        dMsg[i]->SetHeight(std::max(dMsg[i]->Height(), msgHeight));
        dSep[i]->SetTop(dMsg[i]->Top() + msgHeight + 1);
    }
}

void DownProgressWindow::dName_Open(int index) {
    dName[index]->SetText("...");
}

void DownProgressWindow::dBar_Open(int index) {
    dBar[index]->SetMaximum(0);
}

void DownProgressWindow::dMsg_Open(int index) {
    dMsg[index]->SetText("Start...");
}

bool DownProgressWindow::dStp_MouseDown(int index, int, int) {
    fw::Beep();
    // The same mapping as in the refresh: at scroll value 2 the second row (index 1) is entry 4.
    const std::size_t entry = static_cast<std::size_t>(Scr->Value()) + static_cast<std::size_t>(index) + 1;
    // The row's job may have gone since the last refresh: then the click only beeps.
    if (entry < DownProgModule::gDPD.size() && DownProgModule::gDPD[entry]) {
        DownProgData &record = *DownProgModule::gDPD[entry];
        record.mErr = engine::ErrProgressStop;
        record.mCmp = true;
        record.mIDX = "(中止) ";
    }
    return false;
}

void DownProgressWindow::InfoTimer_Action() {
    auto &dpd = DownProgModule::gDPD;
    // Going from the back keeps the indexes still to be visited valid after an erase. Entry 0 is
    // left alone even when null. An empty gDPD skips the loop, gives n = -1 and closes the window.
    for (std::size_t i = dpd.size(); i-- > 1;)
        if (!dpd[i])
            dpd.erase(dpd.begin() + static_cast<long>(i));
    const int n = static_cast<int>(dpd.size()) - 1;
    if (n < 1) {
        Close();
        return;
    }
    const int shown = std::min(n, kRows);
    const int height = mOneH * shown;
    SetHeight(height);
    // With 8 jobs the maximum is 3, and that last position shows entries 4 to 8. When jobs go, the
    // value is pulled back too, or the lower rows would point past the end.
    Scr->SetMaximum(n > kRows ? n - kRows : 0);
    if (Scr->Maximum() < Scr->Value())
        Scr->SetValue(Scr->Maximum());
    const int top = Scr->Value();
    // An equal minimum and maximum pin the height, so the user can change the width alone.
    SetMinHeight(height);
    SetMaxHeight(height);

    for (int i = 0; i < shown; ++i) {
        const std::size_t entry = static_cast<std::size_t>(top + i + 1);
        if (entry >= dpd.size() || !dpd[entry])
            continue;
        const DownProgData &record = *dpd[entry];
        const std::string name = record.mIDX + record.mName;
        if (dName[i]->Text() != name)
            dName[i]->SetText(name);
        // The fraction is dropped: 0.7 becomes 0 and keeps the bar's maximum at 0; from 1 on the
        // maximum is 100.
        const auto v = static_cast<std::int32_t>(std::clamp(record.mVal, 0.0, 100.0));
        if (dBar[i]->Value() != v)
            dBar[i]->SetValue(v);
        if (v != 0 && dBar[i]->Maximum() != 100)
            dBar[i]->SetMaximum(100);
        else if (v == 0 && dBar[i]->Maximum() != 0)
            dBar[i]->SetMaximum(0);
        if (dMsg[i]->Text() != record.mMsg)
            dMsg[i]->SetText(record.mMsg);
    }
}

// Sizes and places set while the window is built are not the user's.
void DownProgressWindow::Event_Resized() {
    // The height is not kept, because it follows from the number of jobs.
    if (Opened())
        DownProgModule::gDLWinWidth = Width();
}

void DownProgressWindow::Event_Moved() {
    if (!Opened())
        return;
    DownProgModule::gDLWinLeft = Left();
    DownProgModule::gDLWinTop = Top();
}

void DownProgressWindow::Event_Close() {
    // Stopped first, so that no refresh runs on the closed window.
    InfoTimer->SetMode(fw::Timer::ModeOff);
    DownProgModule::WriteDLPData();
}

void DownProgressWindow::Event_Open() {
    InitWin();
}

std::shared_ptr<DownProgData> DownProgressWindow::AddDownData(std::shared_ptr<DownProgData> record) {
    auto &dpd = DownProgModule::gDPD;
    dpd.push_back(std::move(record));
    // The record is already counted: with entry 0 present, the first one makes the size 2, and 2 -
    // 1 <= 1 holds. Later records do not place the window again; the next refresh picks them up.
    if (dpd.size() - 1 <= 1) {
        InitWin();
        Show();
    }
    return dpd.back();
}

void DownProgressWindow::InitWin() {
    if (!DownProgModule::gDLPFile)
        DownProgModule::ReadDLPData();
    CheckWindowPosition();
    const std::int32_t width = DownProgModule::gDLWinWidth > 0 ? DownProgModule::gDLWinWidth : Width();
    SetBounds(DownProgModule::gDLWinLeft, DownProgModule::gDLWinTop, width, Height());
    // With the designed 55 pixels, row 2's name lies at 8 + 2 * 55 = 118. The offsets start from
    // row 0, which stays put, so a second InitWin gives the same layout.
    mOneH = dSep[0]->Top();
    SetMinHeight(mOneH);
    SetMaxHeight(mOneH);
    SetHeight(mOneH);
    for (int i = 1; i < kRows; ++i) {
        fw::Control *rows[] = {dName[i], dStp[i], dBar[i], dMsg[i], dSep[i]};
        fw::Control *first[] = {dName[0], dStp[0], dBar[0], dMsg[0], dSep[0]};
        for (int k = 0; k < 5; ++k) {
            rows[k]->SetLeft(first[k]->Left());
            rows[k]->SetTop(first[k]->Top() + mOneH * i);
        }
    }
}

void DownProgressWindow::CheckWindowPosition() {
    std::vector<fw::ScreenBounds> screens;
    for (int i = 0; i < fw::ScreenCount(); ++i)
        screens.push_back(fw::Screen(i));
    CheckPosition(screens, Width(), DownProgModule::gDLWinLeft, DownProgModule::gDLWinTop);
}

void DownProgressWindow::CheckPosition(const std::vector<fw::ScreenBounds> &screens, int width,
                                       std::int32_t &left, std::int32_t &top) {
    const fw::ScreenBounds main = screens.empty() ? fw::ScreenBounds{} : screens.front();
    const std::int32_t defaultLeft = main.Width - width - 15;
    const std::int32_t defaultTop = main.Top + 50;
    // 0 counts as not set, so a window stored at exactly 0 is moved. A first screen 1440 wide with
    // top 0 and a window 265 wide give 1160 and 50.
    if (left == 0)
        left = defaultLeft;
    if (top == 0)
        top = defaultTop;
    // Only the window's top left corner is tested, with strict limits: on a screen from 0 to 1440
    // a left of 1429 passes and 1430 does not.
    for (const auto &s : screens)
        if (s.Left < left && left < s.Left + s.Width - 10 && s.Top < top && top < s.Top + s.Height - 10)
            return;
    left = defaultLeft;
    top = defaultTop;
}
