// The main window's output choices: the output-folder field with its folder
// and file choosers, the menu of output-folder templates, the iPod menu, and
// the help menu.
#include "app/BrowserPage.h"
#include "app/ExtEditFieldClass.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/WindowLinks.h"
#include "app/cWin.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/HelpPages.h"
#include "settings/PreferClass.h"

#include <string>

namespace {

// Stands in a template for a volume picked at the moment of use; OutputPresetMenu_Change swaps it
// for that volume's path.
constexpr const char *kVolumePlaceholder = "<%Volume%>";

// Empty when no folder is found, and ExpFoldSelPB_Action then clears the field.
std::string desktopPath() {
    const auto desktop = fw::SpecialFolder::DesktopOrHome();
    return desktop ? desktop->POSIXPath() : std::string();
}

} // namespace

// The menu works as a list of commands: the last row scans, the others copy their text into the
// field. With four rows, row 3 scans and rows 0 to 2 are copied.
void cWin::iPodPM_Change() {
    const int i = iPodPM->ListIndex();
    if (i < 0)
        return;
    try {
        if (i == iPodPM->ListCount() - 1)
            ScaniPod();
        else
            iPodEF->SetText(iPodPM->List(i));
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "iPodPM_Change");
    }
    // Reached after a logged exception too. No row stays chosen, so the same one can be picked
    // again; a change to -1 ends at the guard above.
    iPodPM->SetListIndex(-1);
}

void cWin::OutputPresetMenu_Change() {
    const int i = OutputPresetMenu->ListIndex();
    if (i < 0)
        return;
    const auto pref = Globals::gPref;
    try {
        if (pref && i == OutputPresetMenu->ListCount() - 1) {
            // The preferences file keeps only so many templates; one more
            // would be lost at the next start, so it is refused.
            if (pref->PresetFolder.size() >= PreferClass::kMaxStoredTemplates) {
                fw::Beep();
            } else {
                // Stored as typed: a leading "~" is expanded only when OutputFolderPath reads the
                // field.
                pref->PresetFolder.push_back(OutFolderEF->Text());
                SetPresetFolderMenu();
            }
        } else if (pref && fw::Keyboard::AsyncOptionKey()) {
            // Row i stands for PresetFolder[i]; with three templates, row 3 erases nothing. The
            // menu is then rebuilt so that rows and templates match again.
            if (static_cast<std::size_t>(i) < pref->PresetFolder.size())
                pref->PresetFolder.erase(pref->PresetFolder.begin() + i);
            SetPresetFolderMenu();
        } else {
            std::string folder = OutputPresetMenu->List(i);
            if (fw::InStr(folder, kVolumePlaceholder) > 0) {
                const auto volume = fw::SelectVolume();
                if (!volume)
                    return; // the field and the menu's choice stay as they are
                // With a volume at /Volumes/A, "<%Volume%>/Movies" becomes "/Volumes/A/Movies".
                folder = fw::Replace(folder, kVolumePlaceholder, volume->POSIXPath());
            }
            OutFolderEF->SetText(folder);
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "OutputPresetMenu_Change");
    }
    OutputPresetMenu->SetListIndex(-1);
}

// With the home folder /Users/a, "~/Movies" gives "/Users/a/Movies", as substr(1) drops only the
// tilde. "~bob/x" comes back unchanged, and so does every text when no home folder is found.
std::string cWin::OutputFolderPath() const {
    const std::string text = OutFolderEF->Text();
    if (text != "~" && !text.starts_with("~/"))
        return text;
    const auto home = fw::SpecialFolder::Home();
    return home ? home->POSIXPath() + text.substr(1) : text;
}

void cWin::ExpFoldSelPB_Action() {
    if (const auto folder = fw::SelectFolder())
        OutFolderEF->SetText(folder->POSIXPath());
    else
        OutFolderEF->SetText(desktopPath());
}

// Cancelling writes the field too: it gets "Untitled" inside the desktop or home folder. With
// neither folder the field keeps its text.
void cWin::ExpFileSelPB_Action() {
    if (const auto file = fw::GetSaveFolderItem(FileTypes::pAny, "Untitled"))
        OutFolderEF->SetText(file->POSIXPath());
    else if (const auto desktop = fw::SpecialFolder::DesktopOrHome())
        OutFolderEF->SetText(desktop->Child("Untitled").POSIXPath());
}

void cWin::PopupMenu1_Change() {
    const int i = PopupMenu1->ListIndex();
    if (i < 0)
        return;
    // Rows are told apart by position, so the menu's order must match these cases.
    switch (i) {
    case 0:
        OpenPageInBrowser(HelpPages::FFmpegUsage());
        break;
    case 1:
        OpenPageInBrowser(HelpPages::PresetCustomizing());
        break;
    case 2:
        if (!DeviceModelLink::Show(*this))
            fw::Beep();
        break;
    default:
        break;
    }
    PopupMenu1->SetListIndex(-1);
}
