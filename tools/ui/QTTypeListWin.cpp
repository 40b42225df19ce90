/*
 * Lists the registered QuickTime components in a window, narrowed by a pop-up menu of component
 * types. One table supplies both the menu texts and the type codes, so a menu position leads
 * straight to a code. That code is kept in filter, and update() rebuilds the whole list from it.
 * Callers share one window held in gShared, which is replaced once it has been closed.
 */
#include "tools/ui/QTTypeListWin.h"

#include <algorithm>
#include <cctype>

#include "foundation/MVidmori.h"
#include "platform/framework/AsciiCase.h"
#include "platform/quicktime/Components.h"

namespace {

std::shared_ptr<QTTypeListWin> gShared;

struct FilterRow {
    const char *text;
    const char *code;
};

// Row order matters: the menu is filled in this order and PopupMenu1_Change() indexes the table by
// menu position. The first row's empty code means no filter, matching the initial state of filter.
const FilterRow kFilters[] = {
    {"All", ""},
    {"Movie Exporter", "spit"},
    {"Movie Importer", "eat "},
    {"Graphic Exporter", "grex"},
    {"Graphic Importer", "grip"},
    {"Image Codec", "imco"},
    {"Media Handler", "mhlr"},
};

} // namespace

QTTypeListWin::QTTypeListWin() {
    Layout();
    CreateControls();
}

std::shared_ptr<QTTypeListWin> QTTypeListWin::Shared() {
    if (!gShared || gShared->Closed())
        gShared = fw::NewWindow<QTTypeListWin>();
    return gShared;
}

void QTTypeListWin::ResetShared() {
    if (gShared && !gShared->Closed())
        gShared->CloseWithoutAsking();
    gShared.reset();
}

void QTTypeListWin::Layout() {
    SetTitle("QT Components");
    SetFrame(FrameDocument);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(true);
    SetResizable(true);
    SetMinWidth(300);
    SetMinHeight(300);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetWidth(600);
    SetHeight(400);
}

void QTTypeListWin::CreateControls() {
    auto &list = Add<fw::Listbox>("List");
    list.SetBounds(-1, 46, 602, 340);
    list.LockLeft = list.LockTop = list.LockRight = list.LockBottom = true;
    list.SetColumnCount(5);
    list.SetColumnWidths("70,70,70");
    list.SetHasHeading(true);
    list.SetHeadings({"Typ", "Subtype", "Manu", "Name", "Info"});
    list.SetColumnsResizable(true);
    list.SetMultipleSelection(false);
    list.SetScrollbars(false, true);
    List = &list;

    auto &label = Add<fw::StaticText>("StaticText1");
    label.SetBounds(318, 14, 50, 20);
    label.SetText("Show:");
    label.SetTextAlign(fw::StaticText::AlignLeft);
    label.SetTextColor(0x000000);
    StaticText1 = &label;

    auto &popup = Add<fw::PopupMenu>("PopupMenu1");
    popup.SetBounds(380, 9, 200, 20);
    for (const FilterRow &row : kFilters)
        popup.AddRow(row.text);
    popup.SetListIndex(0);
    // Attached after the initial selection, so selecting row 0 cannot call update() during
    // construction.
    popup.OnChange = [this] { PopupMenu1_Change(); };
    PopupMenu1 = &popup;
}

void QTTypeListWin::update() {
    List->DeleteAllRows();
    qt::ComponentIterator it;
    // An empty filter takes the NextComponent() branch, where the 0 is never used.
    const qt::OSType type = filter.empty() ? 0 : qt::OSTypeFromString(filter);
    while (filter.empty() ? it.NextComponent() : it.NextComponentOfType(type)) {
        const qt::ComponentDescription &d = it.Current();
        List->AddRow(std::vector<std::string>{
            qt::FourCCBytes(d.componentType), qt::FourCCBytes(d.componentSubType),
            qt::FourCCBytes(d.componentManufacturer), MVidmori::ToUTF8(d.name), MVidmori::ToUTF8(d.info)});
    }
}

void QTTypeListWin::Event_Open() {
    update();
}

void QTTypeListWin::PopupMenu1_Change() {
    const int index = PopupMenu1->ListIndex();
    // Position 2, for example, gives "eat ", including its trailing blank. With no selection (a
    // negative index) the filter becomes empty and all components are listed.
    filter = index >= 0 && index < static_cast<int>(std::size(kFilters)) ? kFilters[index].code : "";
    update();
}

// Case is ignored, so "SPIT" gives "Movie Exporter", but the blank in "eat " counts. The row with
// the empty code is skipped.
std::string QTTypeListWin::GetFilterInfo(const std::string &code) {
    for (const FilterRow &row : kFilters)
        if (*row.code && fw::EqualsIgnoringCase(code, row.code))
            return row.text;
    return "All";
}

void QTTypeListWin::ShowFilter(const std::string &code) {
    Show();
    // An unlisted code becomes "All", so the menu returns to its first item instead of keeping an
    // earlier choice.
    const std::string label = GetFilterInfo(code);
    for (int i = 0; i < PopupMenu1->ListCount(); ++i)
        if (fw::EqualsIgnoringCase(PopupMenu1->List(i), label)) {
            PopupMenu1->SetListIndex(i);
            break;
        }
}
