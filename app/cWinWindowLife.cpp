// The life of a main-window-class window: closing (the main window hides,
// quitting with jobs left asks first and writes every job's result), what a
// closing window releases, and the choices it stores in the preferences.
#include "app/ExtEditFieldClass.h"
#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "platform/framework/FileIdentity.h"
#include "platform/framework/Timer.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/Leftovers.h"
#include "settings/MClipmori.h"
#include "settings/PreferClass.h"

#include <QApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

constexpr std::int32_t kQuitErrNum = -128;
constexpr const char *kQuitErrStr = "アプリケーション終了による変換中止";

// A window that leaves the program-wide lists while its own close is still
// running must outlive that close: its last reference is dropped on a later
// turn of the event loop. A question may be up as well (the program ended from
// outside while a dialog waits for the user): its loop runs nested inside the
// code that asked, and that dialog may belong to the window. The window then
// waits until the question's loop has ended. (When no loop turns again the
// program is ending, and the window is simply not torn down.)
class RetiredWindow : public QObject {
public:
    explicit RetiredWindow(std::shared_ptr<cWin> window) : window_(std::move(window)) {
        dropWhenNoQuestionIsUp();
    }

private:
    void dropWhenNoQuestionIsUp() {
        if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1)
            QTimer::singleShot(kLookAgainMs, this, [this] { dropWhenNoQuestionIsUp(); });
        else
            deleteLater();
    }

    static constexpr int kLookAgainMs = 50;
    std::shared_ptr<cWin> window_;
};

void retire(std::shared_ptr<cWin> window) {
    if (window)
        new RetiredWindow(std::move(window)); // deletes itself
}

// Whether a window of the program other than this one is on screen.
bool anotherWindowShown(const fw::Window *self) {
    for (const fw::Window *w : fw::Window::All())
        if (w != self && w->Visible())
            return true;
    return false;
}

// The number of open progress-only windows.
std::size_t progressWindowCount() {
    return Globals::ProgW.empty() ? 0 : Globals::ProgW.size() - 1;
}

void markStoppedByQuit(CConvSetting &job) {
    job.ErrNum = kQuitErrNum;
    job.ErrStr = kQuitErrStr;
    job.WriteResult(std::nullopt);
}

// A download that never started leaves no placeholder behind: it goes while
// its name still holds what the dialog wrote.
void dropPlaceholder(CConvSetting &job) {
    if (!job.mPlaceholder)
        return;
    fw::RemoveFileIfSame(job.InputFile, job.mPlaceholder->identity, job.mPlaceholder->text);
    settings::leftovers::Forget(job.InputFile);
    job.mPlaceholder.reset();
}

// The program is quitting with jobs left in this window: the running job is
// stopped, its children ended and its unfinished output put away; it and
// every waiting job get the quit error, written into the job file of each
// job that came from one, and the placeholders of waiting downloads go. The
// jobs stay in the queue. A job whose output is already being delivered (sent
// to a player, or a question of its finish up) has finished its conversion:
// the delivery is stopped and the job finishes there and then, its output kept.
void stopJobsForQuit(cWin &w) {
    w.FinishDeliveryForQuit(kQuitErrNum, kQuitErrStr);
    if (const std::shared_ptr<CConvSetting> running = w.tccs) {
        w.StopPB_Action(1);
        // The program ends before the shells would be polled again.
        if (w.fsh)
            w.fsh->Close();
        if (w.msh)
            w.msh->Close();
        if (w.OutputRealFi && w.OutputRealFi->Exists() && !w.OutputRealFi->Directory())
            w.OutputRealFi->MoveToTrash();
        w.DiscardJobFilesForQuit(); // and what it made in the work folder
        markStoppedByQuit(*running);
    }
    for (const auto &job : w.mFile)
        if (job) {
            markStoppedByQuit(*job);
            dropPlaceholder(*job);
        }
}

} // namespace

bool cWin::Event_CancelClose(bool appQuitting) {
    try {
        const std::size_t g = progressWindowCount();
        if (IsProgWin) {
            // The last progress-only window of a program started only to run
            // handed-over job files ends the program.
            if (!Globals::MainWinOpend && g <= 1 && !appQuitting && !fw::Quitting())
                fw::Quit();
            return false;
        }
        if (!appQuitting) {
            // The menu bar lives in the main window: hidden while no other
            // window of the program is on screen, it could never be shown
            // again. Closing it then quits (asking when jobs wait or run), on
            // the next turn of the event loop, outside this close.
            if (Globals::MainWin.get() == this && !anotherWindowShown(this)) {
                fw::PostToEventLoop([] { fw::Quit(); });
                return true;
            }
            // Otherwise closing the main window only hides it; its queue and
            // any running job go on, and the Window menu shows it again.
            if (Globals::MainWin.get() == this) {
                Globals::MainWinHide = true;
                Globals::MainWinLeft = Left();
            }
            Hide();
            return true;
        }
        if (mFile.empty() && !tccs && g <= 1)
            return false;
        fw::Beep();
        fw::MessageDialog question;
        question.Icon = fw::MessageDialog::IconStop;
        question.Message = "変換中または変換するファイルが残っています...";
        question.Explanation = "終了してもいいですか？";
        question.ActionButton = {"終了", true};
        question.CancelButton = {"キャンセル", true};
        // Return and Escape both keep the jobs: one key press must not drop them.
        question.CancelIsDefault = true;
        if (question.ShowModal() != fw::MessageDialog::Pressed::Action)
            return true;
        stopJobsForQuit(*this);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "Event_CancelClose");
    }
    return false;
}

// A progress-only window is never shown: the job progress window is all the
// user sees of it. In a program started only to run handed-over job files,
// closing that window by hand while it still lists a job closes the
// progress-only windows, and the last of them ends the program: so it is Quit,
// on the next turn of the event loop, outside this close (the quit closes the
// window, stops every job and writes each job's quit result). Once the main
// window was opened, whose Window menu shows the progress window again, it
// only closes and the jobs run on.
bool cWin::ProgressWindow_CancelClose(bool appQuitting) {
    if (appQuitting || fw::Quitting() || Globals::MainWinOpend || progressWindowCount() == 0)
        return false;
    const auto &records = DownProgModule::gDPD;
    if (std::none_of(records.begin(), records.end(), [](const auto &r) { return r != nullptr; }))
        return false; // nothing left to show: the window closes itself
    fw::PostToEventLoop([] { fw::Quit(); });
    return true;
}

void cWin::Event_Close() {
    try {
        // A progress-only window closes on quitting without asking; its
        // sender still learns that its job did not run to the end. So does
        // every window when the program is ended from outside (a
        // termination signal), where nobody can be asked. (First: a job that
        // finishes here arms the queue's timer, which goes off below.)
        if ((IsProgWin || fw::QuitIsUnattended()) && fw::Quitting())
            stopJobsForQuit(*this);
        for (fw::TimerControl *t : {CmdTimer, ProgInfoTimer, ItemSettingTimer, ConvFileTimer, ffmpegTimer})
            t->SetMode(fw::Timer::ModeOff);
        if (mDPD) {
            const std::int32_t index = DownProgModule::FindIndexOfDPD(mDPD->mID);
            if (index >= 0 && static_cast<std::size_t>(index) < DownProgModule::gDPD.size())
                DownProgModule::gDPD[static_cast<std::size_t>(index)] = nullptr;
            mDPD.reset();
        }
        if (IsProgWin) {
            if (const auto pref = Globals::gPref;
                pref && (Left() != pref->mProgWinLeft || Top() != pref->mProgWinTop)) {
                pref->mProgWinLeft = Left();
                pref->mProgWinTop = Top();
                pref->WriteData();
            }
            const std::int32_t index = Globals::FindIndexProgW(mWinID);
            if (index > 0 && static_cast<std::size_t>(index) < Globals::ProgW.size()) {
                retire(Globals::ProgW[static_cast<std::size_t>(index)]);
                Globals::ProgW.erase(Globals::ProgW.begin() + index);
            }
        } else if (Globals::MainWin.get() == this) {
            WritePrefer();
            retire(std::move(Globals::MainWin));
            Globals::MainWin = nullptr;
            Globals::MainWinOpend = false;
            Globals::MainWinHide = false;
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "Event_Close");
    }
}

bool cWin::_FileClose_Action() {
    Close();
    return true;
}

void cWin::WritePrefer() {
    const auto pref = Globals::gPref;
    if (!pref)
        return;
    try {
        if (tclb->ListIndex() >= 0)
            pref->InfoTitle = tclb->Text();
        if (SList->ListIndex() >= 0)
            pref->ItemTitle = SList->Text();
        pref->OutSelFile = OutFolderEF->Text();
        for (std::size_t i = 0; i < OutTypeRB.size(); ++i)
            if (OutTypeRB[i]->Value())
                pref->OutType = static_cast<std::int32_t>(i);
        pref->ShowOutFile = ShowOutFileCB->Value();
        pref->AutoStart = AutoCB->Value();
        pref->iPodName = iPodEF->Text();
        pref->WinDisc = DisclosureTriangle1->Value();
        pref->WriteData();
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "WritePrefer");
    }
}
