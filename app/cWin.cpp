// The main window: construction, layouts and the window's own events.
#include "app/cWin.h"
#include "app/HandlerFailure.h"

#include "app/ExtEditFieldClass.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/LogFieldSink.h"
#include "app/MenuBar1.h"
#include "app/TransMenus.h"
#include "media/iPodController.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"

#include <string>

namespace {

// Text sizes in points and the bold captions.
constexpr double kTextSize = 10;
constexpr double kSmallTextSize = 9;
constexpr double kLargeTextSize = 12;

// Rows of the command help tag (each followed by a carriage return).
const char *const kCommandHelpLines[] = {
    "------------------------------",
    "オーディオオプション",
    "------------------------------",
    "aframes <number>",
    "変換するオーディオフレーム数",
    "",
    "-ab <bitrate>",
    "チャンネル毎のオーディオビットレート (in kbit/s)",
    "",
    "-ar <rate>",
    "サンプリング周波数 (in Hz)",
    "",
    "-ac <channels>",
    "オーディオチャンネル数",
    "",
    "-an",
    "オーディオなし",
    "",
    "-acodec <codec>",
    "オーディオコーデックを指定 : Default = copy",
    "",
    "-vol <volume>",
    "ボリューム調整 (256=通常)",
    "------------------------------",
};

std::string commandHelpTag() {
    std::string tag;
    for (const char *line : kCommandHelpLines)
        tag += std::string(line) + "\r";
    return tag;
}

// Coordinates are those of the window, also for a control inside a group: CnvGB starts at top 174
// and its first radio button at 199, so the button lies 25 pixels below the group's edge. Moving a
// group means changing its children's boxes as well.
struct Box {
    int left, top, width, height;
};

// Places a new control: geometry, group, text size.
template <typename C> C &placed(C &c, const Box &b, fw::Control *group, double size = kTextSize) {
    c.SetBounds(b.left, b.top, b.width, b.height);
    // A null group leaves the control directly in the window, as for the two group boxes and the
    // right-hand column. SetGB and CnvGB must therefore be created before the controls that name
    // them as parent.
    if (group)
        c.SetParent(group);
    c.SetTextSize(size);
    return c;
}

} // namespace

// The control members are null until CreateControls has run. The handlers wired there use these
// pointers without a check, so events must not be delivered before it is done; binding the menu
// commands last keeps to that order.
cWin::cWin() {
    Layout();
    CreateControls();
    AddMenuHandlers(*this);
}

cWin::~cWin() {
    // LogSink() shares ownership, so the sink can outlive the window. Detaching it cuts the link
    // to LogEf, which goes away with the window; without this a later log line could reach a dead
    // control.
    if (logSink_)
        logSink_->Detach();
}

void cWin::Layout() {
    SetMenuBar(MenuBar1::Shared());
    SetTitle("Vidmori（Vidmori）");
    SetMinWidth(64);
    SetMinHeight(64);
    SetMaxWidth(32000);
    SetMaxHeight(32000);
    SetWidth(kWindowWidth);
    SetHeight(kWindowHeight);
    SetResizable(false);
    SetFrame(FrameDocument);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(false);
}

void cWin::CreateControls() {
    _CreateControls0();
    _CreateControls1();
}

// A control with a place on screen goes through the same steps: Add creates and registers it under
// its name, placed gives it a box and a group, the member keeps the pointer, and lambdas forward
// its events to this window. Other classes find controls by the registered name, so renaming one
// breaks their lookup.
void cWin::_CreateControls0() {
    // The first row of each group lies below the group's caption and frame line
    // as a Japanese system font draws them (about 23 pixels below the group's
    // top); the job list gives up the rows the choices above it moved down.
    // --- Settings group ------------------------------------------------------------
    SetGB = &placed(Add<fw::GroupBox>("SetGB"), {5, 4, kNarrowGroupWidth, 166}, nullptr);
    SetGB->SetCaption("設定：");
    SetGB->SetBold(true);

    tclb = &placed(Add<TransTypeMenuClass>("tclb"), {64, 28, 292, 24}, SetGB);
    tclb->OnOpen = [this] { tclb_Open(); };

    TransDesc = &placed(Add<fw::EditField>("TransDesc", true), {12, 84, 344, 78}, SetGB);
    TransDesc->SetReadOnly(true);
    TransDesc->SetScrollbars(false, true);

    SList = &placed(Add<TransSettingMenuClass>("SList"), {64, 56, 292, 24}, SetGB);
    SList->OnOpen = [this] { SList_Open(); };

    StaticText1 = &placed(Add<fw::StaticText>("StaticText1"), {10, 31, 50, 18}, SetGB);
    StaticText1->SetText("機種:");
    StaticText1->SetTextAlign(fw::StaticText::AlignRight);

    StaticText2 = &placed(Add<fw::StaticText>("StaticText2"), {10, 59, 50, 18}, SetGB);
    StaticText2->SetText("出力:");
    StaticText2->SetTextAlign(fw::StaticText::AlignRight);

    // --- Conversion group ------------------------------------------------------------
    CnvGB = &placed(Add<fw::GroupBox>("CnvGB"), {5, 174, kNarrowGroupWidth, 421}, nullptr);
    CnvGB->SetCaption("変換：");
    CnvGB->SetBold(true);

    ConvPBar = &placed(Add<fw::ProgressBar>("ConvPBar"), {12, 496, 346, 14}, CnvGB);
    ConvPBar->SetMaximum(100);
    ConvPBar->SetValue(0);

    StatusST = &placed(Add<fw::StaticText>("StatusST"), {12, 534, 346, 16}, CnvGB, kSmallTextSize);
    StatusST->SetText("Idle...");
    StatusST->OnOpen = [this] { StatusST_Open(); };

    const char *const outTypeCaptions[] = {"元ファイルと同じフォルダに出力", "出力先を指定", "iTunesに追加",
                                           "iPodに追加:"};
    const Box outTypeBoxes[] = {
        {14, 199, 330, 20}, {14, 223, 104, 20}, {14, 247, 104, 20}, {120, 247, 92, 20}};
    // This loop makes the first four buttons; OutTypeRB[4] is created further down. The index is
    // the output type that the preferences store, so OutType 2 makes SetPrefer select the third
    // button, iTunesに追加. Reordering the captions would change what stored values mean.
    for (int i = 0; i < 4; ++i) {
        OutTypeRB[i] = &placed(AddElement<fw::RadioButton>("OutTypeRB", i), outTypeBoxes[i], CnvGB);
        OutTypeRB[i]->SetCaption(outTypeCaptions[i]);
    }
    OutTypeRB[0]->SetValue(true);
    OutTypeRB[2]->SetHelpTag(
        "VeziZevovコマンドがあっても、これを選択していない限りiTunesへはコピーされないので注意して"
        "下さい...");
    OutTypeRB[3]->SetHelpTag(
        "VeziZevovコマンドがあった場合でも、これが選択されている場合、iTunesにコピーするのではなく、"
        "選択したiPodにコピーされます...");

    iPodPM = &placed(Add<fw::PopupMenu>("iPodPM"), {338, 246, 20, 22}, CnvGB);
    iPodPM->OnOpen = [this] { iPodPM_Open(); };
    iPodPM->OnChange = [this] { iPodPM_Change(); };

    ExpFoldSelPB = &placed(Add<fw::PushButton>("ExpFoldSelPB"), {118, 221, 48, 24}, CnvGB);
    ExpFoldSelPB->SetCaption("参照");
    ExpFoldSelPB->OnAction = [this] { ExpFoldSelPB_Action(); };

    ConvFileList = &placed(Add<fw::Listbox>("ConvFileList"), {12, 302, 346, 134}, CnvGB);
    ConvFileList->SetColumnCount(8);
    // The first seven columns take 90 + 5 x 80 + 100 = 590 pixels, more than the list's 346, so a
    // row has to be scrolled sideways. The eighth has width 0 and an empty heading, which keeps
    // its cells out of the user's sight.
    ConvFileList->SetColumnWidths("90,80,80,80,80,80,100,0");
    ConvFileList->SetHasHeading(true);
    ConvFileList->SetHeadings(
        {"変換ファイル", "タイトル", "アーティスト", "アルバム", "ジャンル", "年", "ビデオ", ""});
    ConvFileList->SetColumnsResizable(true);
    ConvFileList->SetMultipleSelection(false);
    ConvFileList->SetScrollbars(true, true);
    ConvFileList->SetBold(true);
    ConvFileList->SetHelpTag(
        "変換するファイルをウインドウ内にドラッグ＆ドロップして下さい。なお、タイトル、アーティスト名"
        "などは各セルのクリック、または変換ファイル名のダブルクリック、右クリックで編集可能です...");
    ConvFileList->OnDoubleClick = [this] { ConvFileList_DoubleClick(); };
    ConvFileList->OnChange = [this] { ConvFileList_Change(); };
    ConvFileList->OnConstructContextualMenu = [this](fw::MenuItem &base, int x, int y) {
        return ConvFileList_ConstructContextualMenu(base, x, y);
    };
    ConvFileList->OnContextualMenuAction = [this](fw::MenuItem &hit) {
        return ConvFileList_ContextualMenuAction(hit);
    };

    OutFolderEF = &placed(Add<ExtEditFieldClass>("OutFolderEF", false), {168, 222, 168, 22}, CnvGB);
    OutFolderEF->SetHelpTag("直接ファイル名、フォルダ名を編集できます...");
    OutFolderEF->BindSelectAll();
    OutFolderEF->OnOpen = [this] { OutFolderEF_Open(); };

    InputFileNameEF =
        &placed(Add<fw::StaticText>("InputFileNameEF"), {12, 472, 346, 20}, CnvGB, kLargeTextSize);
    InputFileNameEF->SetText("変換中:");
    InputFileNameEF->SetBold(true);
    InputFileNameEF->SetEnabled(false);

    FileUpBB = &placed(Add<fw::BevelButton>("FileUpBB"), {220, 440, 26, 26}, CnvGB, kLargeTextSize);
    FileUpBB->SetCaption("↑");
    FileUpBB->SetBold(true);
    // The queue starts empty, so the buttons that move, delete or update a row start disabled, as
    // do the start and stop buttons.
    FileUpBB->SetEnabled(false);
    FileUpBB->OnAction = [this] { FileUpBB_Action(); };

    FileDwnBB = &placed(Add<fw::BevelButton>("FileDwnBB"), {248, 440, 26, 26}, CnvGB, kLargeTextSize);
    FileDwnBB->SetCaption("↓");
    FileDwnBB->SetBold(true);
    FileDwnBB->SetEnabled(false);
    FileDwnBB->OnAction = [this] { FileDwnBB_Action(); };

    FileSelBB = &placed(Add<fw::BevelButton>("FileSelBB"), {276, 440, 82, 26}, CnvGB);
    FileSelBB->SetCaption("ファイル選択");
    FileSelBB->OnAction = [this] { FileSelBB_Action(); };

    FileDelBB = &placed(Add<fw::BevelButton>("FileDelBB"), {150, 440, 40, 26}, CnvGB);
    FileDelBB->SetCaption("削除");
    FileDelBB->SetEnabled(false);
    FileDelBB->SetHelpTag("選択したファイルをリストから削除します...");
    FileDelBB->OnAction = [this] { FileDelBB_Action(); };

    // Both StopPB elements share one handler and are told apart by the index passed to it: 0 has
    // the skip caption, 1 the stop caption. Element number, array index and lambda argument must
    // agree.
    StopPB[0] = &placed(AddElement<fw::PushButton>("StopPB", 0), {12, 560, 74, 28}, CnvGB);
    StopPB[0]->SetCaption("スキップ");
    StopPB[0]->SetEnabled(false);
    StopPB[0]->OnAction = [this] { StopPB_Action(0); };

    Separator2 = &placed(Add<fw::Separator>("Separator2"), {12, 294, 346, 4}, CnvGB);

    ShowOutFileCB = &placed(Add<fw::CheckBox>("ShowOutFileCB"), {12, 442, 136, 22}, CnvGB);
    ShowOutFileCB->SetCaption("変換後Finderで表示");
    ShowOutFileCB->SetValue(true);
    ShowOutFileCB->SetHelpTag("変換したファイルの入ったフォルダを変換終了後に開きます...");

    AutoCB = &placed(Add<fw::CheckBox>("AutoCB"), {206, 562, 60, 24}, CnvGB);
    AutoCB->SetCaption("自動");
    AutoCB->SetValue(false);
    AutoCB->OnAction = [this] { AutoCB_Action(); };

    StartBB = &placed(Add<fw::PushButton>("StartBB"), {268, 560, 90, 28}, CnvGB);
    StartBB->SetCaption("スタート");
    StartBB->SetEnabled(false);
    StartBB->OnAction = [this] { StartBB_Action(); };

    iPodEF = &placed(Add<ExtEditFieldClass>("iPodEF", false), {214, 246, 122, 22}, CnvGB);
    iPodEF->SetText("Quorin iPod");
    iPodEF->SetHelpTag("直接ファイル名、フォルダ名を編集できます...");
    iPodEF->BindSelectAll();
    iPodEF->OnOpen = [this] { iPodEF_Open(); };

    // Starts at 338, two pixels past the right edge of OutFolderEF (168 + 168 = 336), so field and
    // menu look like one combo box. iPodPM stands beside iPodEF in the same way.
    OutputPresetMenu = &placed(Add<fw::PopupMenu>("OutputPresetMenu"), {338, 222, 20, 22}, CnvGB);
    OutputPresetMenu->OnChange = [this] { OutputPresetMenu_Change(); };

    LeftTimeST = &placed(Add<fw::StaticText>("LeftTimeST"), {12, 514, 346, 18}, CnvGB);
    LeftTimeST->SetText("(0%済み)");
    LeftTimeST->SetBold(true);
    LeftTimeST->OnOpen = [this] { LeftTimeST_Open(); };

    StopPB[1] = &placed(AddElement<fw::PushButton>("StopPB", 1), {88, 560, 60, 28}, CnvGB);
    StopPB[1]->SetCaption("中止");
    StopPB[1]->SetEnabled(false);
    StopPB[1]->OnAction = [this] { StopPB_Action(1); };

    RemeinEF = &placed(Add<fw::StaticText>("RemeinEF"), {150, 566, 54, 16}, CnvGB, kSmallTextSize);
    RemeinEF->SetText("残り：０");
    RemeinEF->SetVisible(false);

    FileUpdateSetBB = &placed(Add<fw::BevelButton>("FileUpdateSetBB"), {192, 440, 26, 26}, CnvGB);
    FileUpdateSetBB->SetCaption("☆");
    FileUpdateSetBB->SetEnabled(false);
    FileUpdateSetBB->SetHelpTag(
        "ファイル選択後に設定を変更した場合など、現在の設定に設定し直す場合は、このボタンをクリック"
        "して下さい...");
    FileUpdateSetBB->OnAction = [this] { FileUpdateSetBB_Action(); };

    OutTypeRB[4] = &placed(AddElement<fw::RadioButton>("OutTypeRB", 4), {14, 271, 200, 20}, CnvGB);
    OutTypeRB[4]->SetCaption("MTPデバイスに転送");
    OutTypeRB[4]->SetHelpTag("このMTPの機能はlibmmtpを元にしたものです。テスト的に追加した機能であり、今後削"
                             "除するかもしれない機能です。"
                             "また転送先のパスの指定ができないばかりでなく、転送したファイルを消去する機能は"
                             "持ち合わせていませんのでご注意"
                             "ください。しかしながらマックでMTPデバイス関連の開発情報がほとんどないため、動作"
                             "報告など頂ければ助かります。"
                             "なお接続するMTPデバイスは１台のみにして下さい。VeziZevovコマンドがあった場合で"
                             "も、これが選択されている場合、"
                             "iTunesにコピーするのではなく、接続されたMTPデバイスに転送されます...");

    // --- Right-hand column (outside the window in the narrow layout) ----------------------
    clb = &placed(Add<fw::Listbox>("clb"), {384, 194, 300, 18}, nullptr);
    clb->SetColumnCount(2);
    clb->SetColumnWidths("*,0");
    clb->SetHasHeading(true);
    clb->SetHeadings({"変換中コマンド", ""});
    clb->SetColumnsResizable(false);
    clb->SetMultipleSelection(false);
    clb->SetScrollbars(false, true);
    clb->OnChange = [this] { clb_Change(); };

    cmdEf = &placed(Add<fw::EditField>("cmdEf", true), {384, 216, 302, 60}, nullptr);
    cmdEf->SetReadOnly(true);
    cmdEf->SetScrollbars(false, true);

    LogEf = &placed(Add<fw::EditField>("LogEf", true), {384, 280, 302, 308}, nullptr);
    LogEf->SetReadOnly(true);
    LogEf->SetScrollbars(false, true);
    LogEf->OnOpen = [this] { LogEf_Open(); };
    LogEf->OnTextChange = [this] { LogEf_TextChange(); };
    logSink_ = std::make_shared<LogFieldSink>(LogEf);

    // The timers have no geometry, so they skip placed. Each one created in this method starts
    // with ModeOff: its period is set, but its action waits until other code changes the mode.
    ffmpegTimer = &Add<fw::TimerControl>("ffmpegTimer");
    ffmpegTimer->SetPeriod(500);
    ffmpegTimer->SetMode(fw::Timer::ModeOff);
    ffmpegTimer->OnAction = [this] { ffmpegTimer_Action(); };

    SelectedCommandsEF =
        &placed(Add<ExtEditFieldClass>("SelectedCommandsEF", true), {384, 48, 302, 114}, nullptr);
    SelectedCommandsEF->SetScrollbars(false, true);
    SelectedCommandsEF->SetHelpTag(commandHelpTag());
    SelectedCommandsEF->BindSelectAll();
    SelectedCommandsEF->OnTextChange = [this] { SelectedCommandsEF_TextChange(); };

    ConvFileTimer = &Add<fw::TimerControl>("ConvFileTimer");
    ConvFileTimer->SetPeriod(500);
    ConvFileTimer->SetMode(fw::Timer::ModeOff);
    ConvFileTimer->OnAction = [this] { ConvFileTimer_Action(); };

    // At this position the button lies wholly above the window's top edge (-55 + 18 = -37), so the
    // user can neither see nor click it; its handler and its registered name exist all the same.
    ExpFileSelPB = &placed(Add<fw::PushButton>("ExpFileSelPB"), {14, -55, 60, 18}, nullptr);
    ExpFileSelPB->SetCaption("ファイル");
    ExpFileSelPB->OnAction = [this] { ExpFileSelPB_Action(); };

    ItemSettingTimer = &Add<fw::TimerControl>("ItemSettingTimer");
    ItemSettingTimer->SetPeriod(500);
    ItemSettingTimer->SetMode(fw::Timer::ModeOff);
    ItemSettingTimer->OnAction = [this] { ItemSettingTimer_Action(); };

    StaticText4 = &placed(Add<fw::StaticText>("StaticText4"), {384, 24, 60, 18}, nullptr);
    StaticText4->SetText("コマンド:");

    // 361 + 12 = 373 stays inside the narrow width of 375, so the triangle can be clicked in both
    // layouts. Placed further right, it would be out of reach once the window is narrow.
    DisclosureTriangle1 =
        &placed(Add<fw::DisclosureTriangle>("DisclosureTriangle1"), {361, 2, 12, 12}, nullptr);
    // True means narrow: DisclosureWindow, called from Event_Open, reads this value and takes the
    // window from the 700 pixels set in Layout to 375.
    DisclosureTriangle1->SetValue(true);
    DisclosureTriangle1->SetHelpTag("情報を表示");
    DisclosureTriangle1->OnAction = [this] { DisclosureTriangle1_Action(); };
    DisclosureTriangle1->OnMouseEnter = [this] { DisclosureTriangle1_MouseEnter(); };
    DisclosureTriangle1->OnMouseExit = [this] { DisclosureTriangle1_MouseExit(); };

    SaveBB = &placed(Add<fw::BevelButton>("SaveBB"), {602, 20, 62, 24}, nullptr);
    SaveBB->SetCaption("設定編集");
    SaveBB->OnAction = [this] { SaveBB_Action(); };

    UseBB = &placed(Add<fw::BevelButton>("UseBB"), {446, 20, 88, 24}, nullptr);
    UseBB->SetCaption("書換えを利用");
    UseBB->SetEnabled(false);
    UseBB->SetHelpTag("この変更した設定で変換する...");
    UseBB->OnAction = [this] { UseBB_Action(); };

    PopupMenu1 = &placed(Add<fw::PopupMenu>("PopupMenu1"), {666, 20, 20, 24}, nullptr);
    PopupMenu1->AddRows({"ffmpeg 使い方のページ", "Transcoding.iniカスタマイズのページ", "設定を調べる"});
    // No row is selected, so picking even the first one is a change. The handler is attached after
    // the rows and the index are set, so this setup cannot run PopupMenu1_Change.
    PopupMenu1->SetListIndex(-1);
    PopupMenu1->OnChange = [this] { PopupMenu1_Change(); };

    CmdTimer = &Add<fw::TimerControl>("CmdTimer");
    CmdTimer->SetPeriod(500);
    CmdTimer->SetMode(fw::Timer::ModeOff);
    CmdTimer->OnAction = [this] { CmdTimer_Action(); };

    ProgInfoTimer = &Add<fw::TimerControl>("ProgInfoTimer");
    ProgInfoTimer->SetPeriod(1000);
    ProgInfoTimer->SetMode(fw::Timer::ModeOff);
    ProgInfoTimer->OnAction = [this] { ProgInfoTimer_Action(); };
}

void cWin::_CreateControls1() {
    UseBB1 = &placed(Add<fw::BevelButton>("UseBB1"), {536, 20, 64, 24}, nullptr);
    UseBB1->SetCaption("簡単設定");
    UseBB1->SetHelpTag("ffmpegの簡易編集ができます...");
    UseBB1->OnAction = [this] { UseBB1_Action(); };
}

// Searches the bar anew on every call, so it follows a change of menu bar. The answer is null when
// the window has no bar or the bar has no such item, and callers must test for that as
// Event_EnableMenuItems does.
fw::MenuItem *cWin::menuItem(const char *name) const {
    fw::MenuItem *bar = MenuBar();
    return bar ? bar->FindItem(name) : nullptr;
}

// The handlers capture this object, not the parameter: bound on a different window, the commands
// would still act on this one, which would then have to outlive the binding. The bool each method
// returns is passed back to the framework.
void cWin::AddMenuHandlers(fw::Window &window) {
    window.AddMenuHandler("FileSaveSetting", [this] { return _FileSaveSetting_Action(); });
    window.AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

std::shared_ptr<OrlanLapper::LogSink> cWin::LogSink() const {
    return logSink_;
}

// --- Window life -----------------------------------------------------------------------

// A failure ends the event; the framework's guard reports it, and the window
// opens with what was set up before it.
void cWin::Event_Open() {
    ++Globals::gCounter;
    mWinID = Globals::gCounter;
    DisclosureWindow();
    AcceptTextDrop();
    AcceptFileDrop(FileTypes::pAny);
    // The order matters: SetPrefer selects a preset type by its title, so it has to come after the
    // step that gives the type menu its data.
    tclb->SetTransData();
    SetPrefer();
}

// Switches between two fixed layouts by the triangle's value: true gives groups 360 wide in a
// window of 375, false 690 in 700. With their left edge at 5 the groups end at 365 or 695, inside
// the window both times. No control is moved or hidden, and the height stays the same.
void cWin::DisclosureWindow() {
    const bool narrow = DisclosureTriangle1->Value();
    const int groupWidth = narrow ? kNarrowGroupWidth : kWideGroupWidth;
    SetGB->SetWidth(groupWidth);
    CnvGB->SetWidth(groupWidth);
    SetWidth(narrow ? kNarrowWindowWidth : kWindowWidth);
}

void cWin::DisclosureTriangle1_Action() {
    DisclosureWindow();
}

void cWin::DisclosureTriangle1_MouseEnter() {
    SetMouseCursor(fw::MouseCursor::FingerPointer);
}

void cWin::DisclosureTriangle1_MouseExit() {
    SetMouseCursor(fw::MouseCursor::Standard);
}

void cWin::Event_EnableMenuItems() {
    // The item is looked up by name each time and may be missing from the bar. Closing is disabled
    // in a progress-only window, where IsProgWin is set.
    if (fw::MenuItem *close = FileClose())
        close->SetEnabled(!IsProgWin);
    if (fw::MenuItem *save = FileSaveSetting())
        save->SetEnabled(true);
}

void cWin::Event_Activate() {}

void cWin::Event_Deactivate() {}

// Copies the stored preferences into the controls one after the other. The order counts when it
// stops early: what was set before stays, and what follows keeps its former state. Without
// preferences nothing is touched.
void cWin::SetPrefer() {
    const auto pref = Globals::gPref;
    if (!pref)
        return;
    try {
        SetSettingMenu(pref->InfoTitle, pref->ItemTitle);
        OutFolderEF->SetText(pref->OutSelFile);
        // The test comes before the cast because a negative value such as -1 would turn into a
        // huge index. kLastOutputType must not exceed 4, the last index of OutTypeRB, or this
        // check would let through an index outside the array.
        if (pref->OutType < 0 || pref->OutType > PreferClass::kLastOutputType)
            return; // names no button: the rest keeps the layout's state
        OutTypeRB[static_cast<std::size_t>(pref->OutType)]->SetValue(true);
        ShowOutFileCB->SetValue(pref->ShowOutFile);
        AutoCB->SetValue(pref->AutoStart);
        iPodEF->SetText(pref->iPodName);
        DisclosureTriangle1->SetValue(pref->WinDisc);
        SetPresetFolderMenu();
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetPrefer");
    }
}

void cWin::SetPresetFolderMenu() {
    try {
        OutputPresetMenu->DeleteAllRows();
        const auto pref = Globals::gPref;
        if (pref)
            for (const std::string &t : pref->PresetFolder)
                OutputPresetMenu->AddRow(t);
        // With folders A and B the menu reads A, B, separator, 保存; with none it holds 保存 alone.
        // The count is taken after the old rows are deleted, so calling this again does not add
        // the folders twice.
        if (OutputPresetMenu->ListCount() > 0)
            OutputPresetMenu->AddSeparator();
        OutputPresetMenu->AddRow("保存");
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetPresetFolderMenu");
    }
}

// --- Output choices: the texts the fields and captions start with -----------------------

void cWin::StatusST_Open() {
    StatusST->SetText("");
}

void cWin::LeftTimeST_Open() {
    LeftTimeST->SetText("");
}

void cWin::OutFolderEF_Open() {
    if (auto desktop = fw::SpecialFolder::DesktopOrHome())
        OutFolderEF->SetText(desktop->POSIXPath());
}

void cWin::iPodEF_Open() {
    if (Globals::gPref)
        iPodEF->SetText(Globals::gPref->iPodName);
}

void cWin::iPodPM_Open() {
    ScaniPod();
}

void cWin::ScaniPod() {
    try {
        // The search comes first, so that iPods() answers with its result. The menu is cleared
        // after both calls: if either throws, the rows of the previous scan stay.
        iPodController::FindiPods();
        const std::vector<std::string> &found = iPodController::iPods();
        iPodPM->DeleteAllRows();
        for (const std::string &name : found)
            iPodPM->AddRow(name);
        // One iPod gives its name, a separator and the search row; none gives the search row
        // alone. The search row comes last in both cases.
        if (!found.empty())
            iPodPM->AddSeparator();
        iPodPM->AddRow("iPodを探す");
        iPodPM->SetListIndex(-1);
        OutTypeRB[3]->SetEnabled(!found.empty());
        if (OutTypeRB[3]->Value())
            OutTypeRB[0]->SetValue(true);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "ScaniPod");
    }
}

// --- Log field ---------------------------------------------------------------------------

void cWin::LogEf_Open() {}

// Runs on a change of the log text, whichever code made it, and keeps the newest lines in view. A
// position the user scrolled back to is therefore lost when the next line arrives.
void cWin::LogEf_TextChange() {
    LogEf->SetScrollPosition(LogFieldSink::kScrollToEnd);
}
