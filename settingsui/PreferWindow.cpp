#include "settingsui/PreferWindow.h"

#include "app/FileTypes.h"
#include "app/Globals.h"
#include "platform/framework/Text.h"
#include "platform/framework/Timer.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/PreferClass.h"

PreferWindow::PreferWindow() {
    SetTitle("環境設定");
    SetWidth(520);
    SetHeight(436);
    SetResizable(false);
    SetFrame(FrameMovableModal);
    SetCloseButton(false);
    SetMinimizeButton(false);
    SetMaximizeButton(false);
    CreateControls();
}

PreferWindow::~PreferWindow() {
    *alive_ = false;
    stopSearch();
}

void PreferWindow::CreateControls() {
    UseOtherFFmpegCB = &Add<fw::CheckBox>("UseOtherFFmpegCB");
    UseOtherFFmpegCB->SetBounds(10, 10, 280, 20);
    UseOtherFFmpegCB->SetCaption("他のffmpegを使う");
    UseOtherFFmpegCB->SetBold(true);

    PushButton5 = &Add<fw::PushButton>("PushButton5");
    PushButton5->SetBounds(428, 10, 80, 18);
    PushButton5->SetCaption("参照");
    PushButton5->SetTextSize(10);
    PushButton5->OnAction = [this] { PushButton5_Action(); };

    list = &Add<fw::Listbox>("list");
    list->SetBounds(10, 35, 500, 150);
    list->SetColumnCount(2);
    list->SetColumnWidths("180,*");
    list->SetHasHeading(true);
    list->SetHeadings({"ffmpeg名", "パス"});
    list->SetTextSize(10);
    list->SetDefaultRowHeight(18);
    list->SetScrollbars(false, true);
    list->OnChange = [this] { list_Change(); };

    PathEF = &Add<fw::EditField>("PathEF", true);
    PathEF->SetBounds(10, 192, 500, 50);
    PathEF->SetScrollbars(false, true);
    PathEF->SetTextSize(10);

    fw::StaticText &recent = Add<fw::StaticText>("StaticText3");
    recent.SetBounds(10, 254, 145, 20);
    recent.SetText("最近使った項目の記録数：");
    RecentEF = &Add<fw::EditField>("RecentEF");
    RecentEF->SetBounds(156, 250, 35, 22);
    RecentEF->SetText("30");

    fw::StaticText &work = Add<fw::StaticText>("StaticText4");
    work.SetBounds(10, 284, 85, 20);
    work.SetText("作業フォルダ：");
    EditField1 = &Add<fw::EditField>("EditField1");
    EditField1->SetBounds(97, 281, 300, 22);
    EditField1->SetReadOnly(true);
    EditField1->OnOpen = [this] { EditField1_Open(); };

    PushButton4 = &Add<fw::PushButton>("PushButton4");
    PushButton4->SetBounds(406, 280, 69, 22);
    PushButton4->SetCaption("参照");
    PushButton4->OnAction = [this] { PushButton4_Action(); };

    BevelButton1 = &Add<fw::BevelButton>("BevelButton1");
    BevelButton1->SetBounds(485, 280, 22, 22);
    BevelButton1->SetHelpTag("システムの一時フォルダ");
    BevelButton1->OnAction = [this] { BevelButton1_Action(); };

    RmAddedFileCB = &Add<fw::CheckBox>("RmAddedFileCB");
    RmAddedFileCB->SetBounds(10, 311, 387, 20);
    RmAddedFileCB->SetCaption("iTunes/iPodに追加後に、そのファイルを削除する．");

    PushButton1 = &Add<fw::PushButton>("PushButton1");
    PushButton1->SetBounds(430, 404, 69, 20);
    PushButton1->SetCaption("閉じる");
    PushButton1->OnAction = [this] { PushButton1_Action(); };
}

void PreferWindow::Event_Open() {
    SearchFFmpeg();
    const auto pref = Globals::gPref;
    if (!pref)
        return;
    UseOtherFFmpegCB->SetValue(pref->ffmpegUseOther);
    RecentEF->SetText(std::to_string(pref->mRecentCount));
    EditField1->SetText(pref->TempFolderPath);
    RmAddedFileCB->SetValue(pref->mRmAfterAddedToiTunes);
}

void PreferWindow::EditField1_Open() {
    if (Globals::gPref)
        EditField1->SetText(Globals::gPref->TempFolderPath);
}

void PreferWindow::SearchFFmpeg() {
    stopSearch();
    FFmpegSearch::Options options =
        FFmpegSearch::DefaultOptions(Globals::gPref ? Globals::gPref->ffmpegPath : "");
    if (SearchOptionsHook)
        SearchOptionsHook(options);
    std::weak_ptr<bool> alive = alive_;
    searching_ = true;
    search_ = std::make_unique<FFmpegSearch>(
        std::move(options),
        [this, alive](const FFmpegHit &hit) { fw::PostToEventLoop(alive, [this, hit] { addFound(hit); }); },
        [this, alive](const fw::NameSearchResult &result) {
            fw::PostToEventLoop(alive, [this, result] {
                searchResult_ = result;
                searching_ = false;
            });
        });
    search_->Start();
}

void PreferWindow::addFound(const FFmpegHit &hit) {
    list->AddRow({hit.label, hit.path});
    const int row = list->LastIndex();
    list->SetCellType(row, 0, fw::Listbox::TypeCheckbox);
    // The stored choice: only its first row is ticked.
    if (hit.storedChoice && !choiceTicked_) {
        choiceTicked_ = true;
        list->SetCellCheck(row, 0, true);
    }
}

void PreferWindow::stopSearch() {
    if (search_)
        search_->Cancel();
    search_.reset();
}

bool PreferWindow::CheckListFFmpeg(const fw::FolderItem &item) {
    return FFmpegSearch::CheckListFFmpeg(item);
}
bool PreferWindow::CheckPermFFmpeg(const fw::FolderItem &item) {
    return FFmpegSearch::CheckPermFFmpeg(item);
}
std::string PreferWindow::GetFFmpegApplication(const fw::FolderItem &item) {
    return FFmpegSearch::GetFFmpegApplication(item);
}

void PreferWindow::SelectFFmpegAddToList(const fw::FolderItem &item) {
    list->AddRow({GetFFmpegApplication(item), item.POSIXPath()});
    list->SetCellType(list->LastIndex(), 0, fw::Listbox::TypeCheckbox);
}

void PreferWindow::list_Change() {
    if (list->ListIndex() >= 0)
        PathEF->SetText(list->Cell(list->ListIndex(), 1));
}

void PreferWindow::PushButton5_Action() {
    if (auto file = fw::GetOpenFolderItem(FileTypes::pAny))
        SelectFFmpegAddToList(*file);
}

void PreferWindow::PushButton4_Action() {
    if (auto folder = fw::SelectFolder())
        EditField1->SetText(folder->POSIXPath());
}

void PreferWindow::BevelButton1_Action() {
    if (auto temp = fw::SpecialFolder::Temporary())
        EditField1->SetText(temp->POSIXPath());
}

bool PreferWindow::store() {
    std::string chosen;
    if (UseOtherFFmpegCB->Value()) {
        int checked = -1;
        for (int row = 0; row < list->ListCount(); ++row) {
            if (!list->CellCheck(row, 0))
                continue;
            if (checked >= 0) {
                checked = -2;
                break;
            }
            checked = row;
        }
        if (checked < 0) {
            fw::MsgBox("使用するffmpegをひとつだけ選択して下さい...");
            return false;
        }
        chosen = list->Cell(checked, 1);
    }
    const auto pref = Globals::gPref;
    if (!pref)
        return true;
    if (UseOtherFFmpegCB->Value())
        pref->ffmpegPath = chosen;
    pref->ffmpegUseOther = UseOtherFFmpegCB->Value();
    pref->mRecentCount = fw::ValInt32(RecentEF->Text());
    pref->TempFolderPath = EditField1->Text();
    pref->mRmAfterAddedToiTunes = RmAddedFileCB->Value();
    if (!pref->WriteData()) {
        fw::MsgBox("環境設定を保存できませんでした...");
        return false;
    }
    return true;
}

void PreferWindow::PushButton1_Action() {
    if (!store())
        return;
    stored_ = true;
    Close();
}

bool PreferWindow::Event_CancelClose(bool appQuitting) {
    if (stored_ || appQuitting)
        return false;
    if (!store())
        return true;
    stored_ = true;
    return false;
}

void PreferWindow::Event_Close() {
    *alive_ = false;
    stopSearch();
}

std::shared_ptr<PreferWindow> PreferWindow::Shared() {
    return fw::ImplicitInstance<PreferWindow>();
}

void PreferWindow::Release() {
    auto &slot = fw::ImplicitInstanceSlot<PreferWindow>();
    if (slot && !slot->Closed())
        slot->CloseWithoutAsking();
    slot.reset();
}
