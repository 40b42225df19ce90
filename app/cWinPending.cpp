// Handlers and methods of the main window whose work comes with the job-queue
// editing, document, job-file and window-life features of the next version.
// Until then the window answers them the way it answers a refused action: the
// buttons and menus beep, and the menus show no chosen row afterwards.
#include "app/cWin.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"

namespace {
void refuseChoice(fw::PopupMenu *menu) {
    if (menu->ListIndex() < 0)
        return;
    fw::Beep();
    menu->SetListIndex(-1);
}
} // namespace

void cWin::iPodPM_Change() { refuseChoice(iPodPM); }
void cWin::OutputPresetMenu_Change() { refuseChoice(OutputPresetMenu); }
void cWin::PopupMenu1_Change() { refuseChoice(PopupMenu1); }
void cWin::ExpFoldSelPB_Action() { fw::Beep(); }
void cWin::ExpFileSelPB_Action() { fw::Beep(); }

void cWin::ConvFileList_DoubleClick() {}
void cWin::ConvFileList_Change() {}
bool cWin::ConvFileList_ConstructContextualMenu(fw::MenuItem &, std::int32_t, std::int32_t) { return false; }
bool cWin::ConvFileList_ContextualMenuAction(fw::MenuItem &) { return false; }
void cWin::FileUpBB_Action() { fw::Beep(); }
void cWin::FileDwnBB_Action() { fw::Beep(); }
void cWin::FileSelBB_Action() { fw::Beep(); }
void cWin::FileDelBB_Action() { fw::Beep(); }
void cWin::FileUpdateSetBB_Action() { fw::Beep(); }
void cWin::FileListDoubleClick() {}
bool cWin::SelectInputFile() { return false; }

bool cWin::Event_CancelClose(bool) { return false; }

void cWin::Event_Close() {
    for (fw::TimerControl *t : {CmdTimer, ProgInfoTimer, ItemSettingTimer, ConvFileTimer, ffmpegTimer})
        t->SetMode(fw::Timer::ModeOff);
}

bool cWin::_FileSaveSetting_Action() {
    fw::Beep();
    return true;
}

bool cWin::_FileClose_Action() {
    Close();
    return true;
}

void cWin::WritePrefer() {}
void cWin::SetIniFile(const fw::FolderItem &) {}
void cWin::SaveConvertSetting(bool, const OrlanLapper::Item &) {}
void cWin::SetCnvSetFile(const fw::FolderItem &) {}
void cWin::SetCnvSet(const CConvSetting &) {}
void cWin::FileOpenProg(const fw::FolderItem &) {}
void cWin::SetWindowControls(bool) {}
void cWin::SetExplorerLinkFile(const fw::FolderItem &) {}
void cWin::SetSafariFile(const fw::FolderItem &) {}
