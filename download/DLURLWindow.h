#pragma once
// The dialog "ダウンロードしてから変換": proposes a save name, a destination
// folder and the system's HTTP proxy for a web address, shows the curl line
// that will fetch it, and on OK creates the target file and has the main
// window queue it as a job whose first line is that download and whose
// further lines are the chosen preset's conversion. The dialog itself
// downloads nothing.
//
// The proxy password stays out of the line, the target file and the job's
// command list: the line shows asterisks, and the job keeps the password in
// memory for curl's standard input (see download/CurlCmdLine.h).
#include <memory>
#include <optional>
#include <string>

#include "download/CurlCmdLine.h"
#include "platform/framework/FolderItem.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/Window.h"
#include "platform/proxy/MacOSXProxySettings.h"
#include "settings/DownloadPlaceholder.h"

class cWin;

class DLURLWindow : public fw::Window {
public:
    DLURLWindow();

    // Installs the dialog as the main window's receiver of web addresses.
    static void Install();

    std::unique_ptr<MacOSXProxySettings> mp; // read when the dialog opens
    cWin *w = nullptr;                       // the window that queues the job
    std::optional<fw::FolderItem> mFolder;   // the destination folder

    fw::StaticText *StaticText6 = nullptr;
    fw::EditField *UrlEF = nullptr;
    fw::StaticText *StaticText1 = nullptr;
    fw::EditField *FolderEF = nullptr;
    fw::PushButton *FolderPB = nullptr;
    fw::StaticText *StaticText5 = nullptr;
    fw::EditField *SaveEF = nullptr;
    fw::EditField *cmdEF = nullptr;
    fw::DisclosureTriangle *ProxyDT = nullptr;
    fw::StaticText *StaticText4 = nullptr;
    fw::PushButton *PushButton1 = nullptr;
    fw::PushButton *OkPB = nullptr;
    fw::CheckBox *ProxyCB = nullptr;
    fw::StaticText *StaticText2 = nullptr;
    fw::EditField *ProxyEF = nullptr;
    fw::StaticText *StaticText3 = nullptr;
    fw::EditField *PortEF = nullptr;
    fw::CheckBox *PassCB = nullptr;
    fw::StaticText *UserST = nullptr;
    fw::EditField *UserEF = nullptr;
    fw::StaticText *PassST = nullptr;
    fw::EditField *PassEF = nullptr;
    fw::TimerControl *Timer1 = nullptr;

    // Fills the dialog from an address and a main window (or none), shows it
    // modally and returns when it has closed.
    void ShowWindow(const std::string &url, cWin *window);

    void Event_Open() override;
    void UrlEF_DropObject(fw::DragItem &item, int action);
    void ProxyDT_Action();
    void FolderPB_Action();
    void PushButton1_Action();
    void OkPB_Action();
    void Timer1_Action();
    // Rebuilds the line from the fields and shows it in cmdEF.
    void MakeCurlCmdLine();

    // The height with the proxy area hidden.
    int CollapsedHeight() const;

protected:
    int mOrgH = 0;

private:
    void setFolder(const fw::FolderItem &folder);
    // Creates the target (after removing the file replaced, when one is) and
    // writes the shown line into it; none (reported) when it cannot.
    std::optional<DownloadPlaceholder> writeTarget(const fw::FolderItem &target,
                                                   const std::optional<fw::FileIdentity> &replaced);
    download::CurlCmdLine built_;
};
