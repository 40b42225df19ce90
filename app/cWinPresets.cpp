// The main window's preset choice: the type and item menus and the command text.
#include "app/DocumentLinks.h"
#include "app/ExtEditFieldClass.h"
#include "app/HandlerFailure.h"
#include "app/TransMenus.h"
#include "app/WindowLinks.h"
#include "app/cWin.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/Text.h"
#include "platform/framework/ui/System.h"
#include "settings/CDefaultSetting.h"
#include "settings/MClipmori.h"

// Hands the type menu the controls it works with. ClbInUse reads IsConverting at each call, so it
// follows the current state; it holds the window's pointer and must not be called once the window
// is gone.
void cWin::tclb_Open() {
    tclb->SList = SList;
    tclb->TransDesc = TransDesc;
    tclb->clb = clb;
    tclb->ClbInUse = [this] { return IsConverting; };
}

void cWin::SList_Open() {
    SList->tclb = tclb;
    SList->SelectedCommandsEF = SelectedCommandsEF;
    SList->clb = clb;
    SList->ClbInUse = [this] { return IsConverting; };
}

// The button is enabled only while the edited text differs from the command SList holds as the
// original.
void cWin::SelectedCommandsEF_TextChange() {
    UseBB->SetEnabled(!fw::TextEquals(SelectedCommandsEF->Text(), SList->SelectOriginalCommand));
}

void cWin::UseBB_Action() {
    SList->ApplyCommandText(SelectedCommandsEF->Text());
    UseBB->SetEnabled(false);
}

// The editor's result goes into the field only; UseBB_Action hands it on to SList. An empty or
// unchanged result leaves the field alone.
void cWin::UseBB1_Action() {
    const std::string text = SelectedCommandsEF->Text();
    const std::string result = OptionEditorLink::Start(text);
    if (!result.empty() && result != text)
        SelectedCommandsEF->SetText(result);
}

void cWin::SaveBB_Action() {
    const auto store = MClipmori::cds;
    const int t = tclb->ListIndex();
    const auto folder = MClipmori::PresetFolder();
    // The order counts: the store and the range of t are tested before File(t) is read for its
    // name.
    if (!store || t < 0 || t > store->Count() || !folder || store->File(t).fName.empty()) {
        fw::Beep(); // no preset type chosen: nothing to edit
        return;
    }
    const std::string name = store->File(t).fName;
    if (!PresetEditorLink::OpenEdit(name, *folder)) {
        OrlanLapper::writeLn(LogSink().get(), "設定ファイルの編集はまだ使えません: " + name, "");
        fw::Beep();
    }
}

void cWin::ReadPresetsAnew(const std::string &fileName) {
    MClipmori::cds.reset();
    tclb->SetTransData();
    // Fetched only after SetTransData, since the reset above left the shared pointer null.
    const auto store = MClipmori::cds;
    if (!store)
        return;
    // Menu row i is paired with tc[i], so the loop ends at the shorter of the two and skips null
    // entries. Without a match the choice stays as SetTransData left it.
    for (std::size_t i = 0; i < store->tc.size() && static_cast<int>(i) < tclb->ListCount(); ++i)
        if (store->tc[i] && fw::TextEquals(store->tc[i]->fName, fileName))
            tclb->SetListIndex(static_cast<int>(i));
}

void cWin::clb_Change() {}

// Chooses the type now and leaves the item to ItemSettingTimer_Action, which looks for the
// remembered title in SList. An unknown type title changes neither menu and starts no timer.
void cWin::SetSettingMenu(const std::string &typeTitle, const std::string &itemTitle) {
    try {
        for (int i = 0; i < tclb->ListCount(); ++i) {
            if (!tclb->IsSeparator(i) && fw::TextEquals(tclb->List(i), typeTitle)) {
                tclb->SetListIndex(i);
                settingItemMenuTitle = itemTitle;
                ItemSettingTimer->SetMode(fw::Timer::ModeSingle);
            }
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetSettingMenu");
    }
}

// The first row with the remembered title wins; without one, SList keeps its choice.
void cWin::ItemSettingTimer_Action() {
    try {
        for (int i = 0; i < SList->ListCount(); ++i) {
            if (!SList->IsSeparator(i) && fw::TextEquals(SList->List(i), settingItemMenuTitle)) {
                SList->SetListIndex(i);
                return;
            }
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "ItemSettingTimer_Action");
    }
}

void cWin::ChooseRememberedItemNow() {
    if (ItemSettingTimer->Mode() == fw::Timer::ModeOff)
        return;
    // Switched off first, so that the timer does not fire later and choose the item a second time,
    // over a choice made since.
    ItemSettingTimer->SetMode(fw::Timer::ModeOff);
    ItemSettingTimer_Action();
}
