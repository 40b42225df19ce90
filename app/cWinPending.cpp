// Handlers and methods of the main window whose work comes with the job-queue
// editing, document, job-file and window-life features of the next version.
// Until then the window answers them the way it answers a refused action: the
// buttons and menus beep, and the menus show no chosen row afterwards.
#include "app/cWin.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"

bool cWin::_FileSaveSetting_Action() {
    fw::Beep();
    return true;
}

void cWin::SetIniFile(const fw::FolderItem &) {}
void cWin::SaveConvertSetting(bool, const OrlanLapper::Item &) {}
void cWin::SetCnvSetFile(const fw::FolderItem &) {}
void cWin::SetCnvSet(const CConvSetting &) {}
void cWin::FileOpenProg(const fw::FolderItem &) {}
void cWin::SetWindowControls(bool) {}
void cWin::SetExplorerLinkFile(const fw::FolderItem &) {}
void cWin::SetSafariFile(const fw::FolderItem &) {}
