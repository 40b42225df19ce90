/*
 * Carries a choice from the type menu through the item menu to the command templates. Selecting a
 * type refills the item menu and selects its first row, which in turn loads that item's commands
 * into CnvCmd and the text field. Where nothing can be chosen, ClearChoice empties the same state.
 * Command text converts to templates and back through two static functions.
 */
#include "app/TransMenus.h"

#include "engine/logic/CommandExpander.h"
#include "platform/framework/Text.h"
#include "settings/CDefaultSetting.h"
#include "settings/MClipmori.h"

namespace {

// The line end of texts the program builds line by line.
const std::string kEndOfLine = "\n";

void emptyList(fw::Listbox *clb, const std::function<bool()> &inUse) {
    if (clb && !(inUse && inUse()))
        clb->DeleteAllRows();
}

} // namespace

void TransTypeMenuClass::SetTransData() {
    if (!MClipmori::cds)
        MClipmori::ReadDefaultSetting();
    DeleteAllRows();
    const auto store = MClipmori::cds;
    // Count() is the last type's number, not how many there are: with Count() at 2, types 0, 1 and
    // 2 are listed.
    if (store)
        for (std::int32_t i = 0; i <= store->Count(); ++i)
            AddRow(store->Title(i));
    if (ListCount() > 0)
        SetListIndex(0);
    else
        Event_Change(); // nothing to choose: the partners show no choice
}

void TransTypeMenuClass::Event_Change() {
    if (!SList || !TransDesc || !clb)
        return;
    const int t = ListIndex();
    SList->DeleteAllRows();
    const auto store = MClipmori::cds;
    if (t < 0 || !store || t > store->Count()) {
        TransDesc->SetText("");
        emptyList(clb, ClbInUse);
        SList->ClearChoice();
        return;
    }
    TransDesc->SetText(store->Description(t));
    // Items are numbered from 1 but menu rows from 0, so row 0 stands for item 1; the item menu
    // adds 1 back when it reads the store.
    for (std::int32_t j = 1; j <= store->CountItems(t); ++j)
        SList->AddRow(store->Title(t, j));
    if (SList->ListCount() > 0)
        SList->SetListIndex(0);
    else
        SList->ClearChoice();
}

void TransSettingMenuClass::Event_Change() {
    if (!clb || !tclb || !SelectedCommandsEF)
        return;
    const int t = tclb->ListIndex();
    const int r = ListIndex();
    emptyCommandList();
    // With no row selected, the templates and the text stay as they were; only the command list
    // has been emptied.
    if (r < 0)
        return;
    const auto store = MClipmori::cds;
    if (!store || t < 0 || t > store->Count() || r + 1 > store->CountItems(t)) {
        ClearChoice();
        return;
    }
    CnvCmd = store->Commands(t, r + 1);
    // A line longer than any command that can run is refused before it is shown.
    for (std::size_t k = 0; k < CnvCmd.size(); ++k) {
        if (CnvCmd[k].size() <= engine::kMaxCommandLineBytes)
            continue;
        // One overlong line rejects the whole item: the templates are emptied so that no part of
        // it can run, and the message takes the place of the command text.
        CnvCmd.clear();
        SelectOriginalCommand = "Command" + std::to_string(k) + "の行が長すぎるため、この設定は使えません（" +
                                std::to_string(engine::kMaxCommandLineBytes) + "バイトまで）";
        SelectedCommandsEF->SetText(SelectOriginalCommand);
        return;
    }
    SelectOriginalCommand = CommandText(CnvCmd);
    SelectedCommandsEF->SetText(SelectOriginalCommand);
}

void TransSettingMenuClass::ClearChoice() {
    emptyCommandList();
    CnvCmd.clear();
    SelectOriginalCommand.clear();
    if (SelectedCommandsEF)
        SelectedCommandsEF->SetText("");
}

// Leaves the text field alone, since the text given here is the edited one.
void TransSettingMenuClass::ApplyCommandText(const std::string &text) {
    emptyCommandList();
    CnvCmd = CommandsFromText(text);
    SelectOriginalCommand = text;
}

void TransSettingMenuClass::emptyCommandList() {
    emptyList(clb, ClbInUse);
}

// Numbers start at 0: the templates "a" and "b" give "Command0=a", a blank line, "Command1=b" and
// another blank line.
std::string TransSettingMenuClass::CommandText(const std::vector<std::string> &templates) {
    std::string s;
    for (std::size_t k = 0; k < templates.size(); ++k)
        s += "Command" + std::to_string(k) + "=" + templates[k] + kEndOfLine + kEndOfLine;
    return s;
}

std::vector<std::string> TransSettingMenuClass::CommandsFromText(const std::string &text) {
    const std::string unified = fw::ReplaceAllB(fw::ReplaceAllB(text, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> templates;
    // The name before "=" is ignored, so line order alone decides the order of the commands:
    // "Command5=x title=y" gives "x title=y" wherever it stands. Blank lines have no "=" and drop
    // out.
    for (const std::string &line : fw::Split(unified, kEndOfLine)) {
        const std::size_t first = line.find('=');
        if (first == std::string::npos)
            continue;
        std::string v = line.substr(first + 1);
        if (!v.empty())
            templates.push_back(std::move(v));
    }
    return templates;
}
