// PLACEHOLDER for the run half of the main window, until the conversion engine
// lands: the run controls answer, the queue driver tells in the log that this
// version cannot convert yet, and the expansion steps change nothing.
#include "app/cWin.h"
#include "foundation/OrlanLapperLog.h"
#include "settings/CConvSetting.h"

#include <string>

// --- Run controls -------------------------------------------------------------------------

void cWin::StopPB_Action(int index) {
    // Marks the current job as cancelled by the user; with no current job there is nothing to
    // mark.
    if (tccs)
        tccs->ErrNum = -128;
    // Only index 1 also sets the stop flag, which stays set until DoStartAction clears it.
    if (index == 1)
        userStop = true;
}

// Start is available only in manual mode with files waiting. Turning automatic mode on with files
// waiting starts the timer; turning it off does not stop a timer already running.
void cWin::AutoCB_Action() {
    StartBB->SetEnabled(!AutoCB->Value() && !mFile.empty());
    if (AutoCB->Value() && !mFile.empty())
        ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
}

void cWin::StartBB_Action() { DoStartAction(); }

// Only arms the timer; the work happens in ConvFileTimer_Action. Start is disabled until that
// handler finds files waiting and manual mode on.
void cWin::DoStartAction() {
    userStop = false;
    StartBB->SetEnabled(false);
    ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
}

void cWin::ConvFileTimer_Action() {
    // Switched off first so that one start gives one message; a repeating timer would otherwise
    // log it at every tick.
    ConvFileTimer->SetMode(fw::Timer::ModeOff);
    if (mFile.empty())
        return;
    // The files stay in mFile, so another start reports the same number again.
    OrlanLapper::writeLn(LogSink().get(),
                         "このバージョンには変換エンジンがまだありません（待機中のファイル: " +
                             std::to_string(mFile.size()) + "）",
                         "");
    // Files are known to be waiting here, so the check box alone decides, by the same rule as in
    // AutoCB_Action.
    StartBB->SetEnabled(!AutoCB->Value());
}

// This handler and the two after it stop their own timer, so a timer that was started fires once
// and then rests.
void cWin::ffmpegTimer_Action() { ffmpegTimer->SetMode(fw::Timer::ModeOff); }
void cWin::CmdTimer_Action() { CmdTimer->SetMode(fw::Timer::ModeOff); }
void cWin::ProgInfoTimer_Action() { ProgInfoTimer->SetMode(fw::Timer::ModeOff); }

void cWin::StartFinishConvertController(bool starting) { IsConverting = starting; }

void cWin::SetRemainCaption() {
    if (!IsProgWin)
        return;
    // The text is still set when the queue is empty, but the field is hidden and the "0" is not
    // seen.
    RemeinEF->SetVisible(!mFile.empty());
    RemeinEF->SetText("残り変換ファイル：" + std::to_string(mFile.size()) + "個");
    std::string tag;
    // Null entries are skipped here although the number above counts them. Each name ends with a
    // carriage return, the last one too: a.avi and b.avi give "a.avi\rb.avi\r".
    for (const auto &job : mFile)
        if (job)
            tag += job->InputFile + "\r";
    RemeinEF->SetHelpTag(tag);
}

// --- Steps of a run ---------------------------------------------------------------------------

void cWin::SetCmdArg(CConvSetting &) {}
// A marker such as <%InputFile%> comes back unexpanded from these steps, so they can be called in
// any order with the same result.
std::string cWin::SetParam_TempFile(const std::string &text) { return text; }
std::string cWin::SetParam_AppPath(const std::string &text) { return text; }
std::string cWin::SetParam_InputFile(const std::string &text) { return text; }
std::string cWin::SetParam_TimeStamp(const std::string &text) { return text; }
std::string cWin::SetParam_OutputFile(const std::string &text) { return text; }
std::string cWin::SetParam_RandomNumber(const std::string &text) { return text; }
// From here to SetParam_Artist the second argument is ignored as well.
std::string cWin::SetParam_Title(const std::string &text, const std::string &) { return text; }
std::string cWin::SetParam_Album(const std::string &text, const std::string &) { return text; }
std::string cWin::SetParam_Author(const std::string &text, const std::string &) { return text; }
std::string cWin::SetParam_Year(const std::string &text, const std::string &) { return text; }
std::string cWin::SetParam_TrackNumber(const std::string &text, const std::string &) { return text; }
std::string cWin::SetParam_Artist(const std::string &text, const std::string &) { return text; }
void cWin::FinishConvert() {}
// The job passed in is dropped: neither tccs nor mFile changes.
void cWin::StartConvert(std::shared_ptr<CConvSetting>) {}
void cWin::SetStatusMessage() {}
void cWin::Convert_FFmpeg() {}
void cWin::Convert_Run(std::int32_t) {}
void cWin::Convert_QT3GPP() {}
void cWin::Convert_ATOM() {}
void cWin::Convert_RunNext() {}
void cWin::Convert_VeziZevov() {}
void cWin::Convert_ShellCmd() {}
void cWin::SetEstimateConvert() {}
void cWin::Convert_Esds() {}
void cWin::SetConvertProgress() {}
void cWin::SetITTrackData(std::int32_t, const std::string &) {}
void cWin::SetITTrackDataAS(std::int32_t, const std::string &) {}
