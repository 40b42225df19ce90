/*
 * Runs the preferences window: it shows the stored settings, looks for ffmpeg programs in the
 * background and saves the settings when the window is closed with its button. The stored choice
 * gets its row first, then search hits and programs picked by hand are added, and a tick marks the
 * one to use. The search and the check of a picked file hand their results to the event loop,
 * where the controls are changed. Edits stay in the controls until store has checked them, so
 * closing by Escape drops them.
 */
#include "settingsui/PreferWindow.h"

#include "app/FileTypes.h"
#include "app/Globals.h"
#include "foundation/MVidmori.h"
#include "platform/framework/Text.h"
#include "platform/framework/Timer.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/KeyDown.h"
#include "settings/PreferClass.h"
#include "settings/WorkFolder.h"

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

namespace {

// "０"-"９" (EF BC 90-99 in UTF-8) as "0"-"9".
std::string halfWidthDigits(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // Two more bytes must follow, so a sequence cut short is copied as it is. "３" is EF BC 93:
        // 0x93 - 0x90 = 3 gives "3", and i skips the other two bytes.
        if (i + 2 < text.size() && b(i) == 0xEF && b(i + 1) == 0xBC && b(i + 2) >= 0x90 && b(i + 2) <= 0x99) {
            out += static_cast<char>('0' + (b(i + 2) - 0x90));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// packageInUse: the preferences run the package's own ffmpeg.
std::string searchStateText(const FFmpegSearchResult &result, bool packageInUse) {
    const std::string found = std::to_string(result.hits);
    switch (result.end) {
    case fw::NameSearchEnd::Completed:
        if (result.hits > 0)
            return "検索が終わりました：ffmpegが" + found + "個見つかりました";
        // The package's own one is met (on a stock system, as the program its
        // link leads to) but never listed.
        if (result.ownFound)
            return packageInUse ? "検索が終わりました：パッケージのffmpegを使用中。ほかは見つかりませんでした"
                                : "検索が終わりました：パッケージのffmpegのほかには見つかりませんでした";
        return "検索が終わりました：ffmpegは見つかりませんでした";
    case fw::NameSearchEnd::TimeLimit:
        return "時間切れで検索を打ち切りました（" + found + "個）。ほかは「参照」で加えて下さい";
    case fw::NameSearchEnd::HitLimit:
        return "ffmpegが多いため、" + found + "個で検索を打ち切りました";
    case fw::NameSearchEnd::Stopped:
        break;
    }
    // Reached by a stopped search, which still reports how many programs it had found.
    return "検索を中止しました（" + found + "個）";
}

} // namespace

// Event_Close takes the same two steps; they are repeated here for a window destroyed without that
// event. handCheck_ needs no line of its own, since a jthread asks its thread to stop and joins it
// when destroyed.
PreferWindow::~PreferWindow() {
    *alive_ = false;
    stopSearch();
}

// Builds the controls and binds their events; the stored values come later, in Event_Open. The
// bounds are fixed and fit the size set in the constructor, so a change to one usually needs a
// change to the other.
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
    // Stands only when there are no preferences to read; otherwise Event_Open replaces it.
    RecentEF->SetText("30");

    fw::StaticText &work = Add<fw::StaticText>("StaticText4");
    work.SetBounds(10, 284, 85, 20);
    work.SetText("作業フォルダ：");
    EditField1 = &Add<fw::EditField>("EditField1");
    EditField1->SetBounds(97, 281, 300, 22);
    // The path changes only through showWorkFolder, which keeps the line in WorkFolderST in step
    // with it. store reads the path back from this field.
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

    SearchST = &Add<fw::StaticText>("SearchST");
    SearchST->SetBounds(10, 340, 500, 20);
    SearchST->SetTextSize(10);

    WorkFolderST = &Add<fw::StaticText>("WorkFolderST");
    WorkFolderST->SetBounds(10, 362, 412, 62); // three lines beside "閉じる"
    WorkFolderST->SetTextSize(10);
    WorkFolderST->SetMultiline(true);

    PushButton1 = &Add<fw::PushButton>("PushButton1");
    PushButton1->SetBounds(430, 404, 69, 20);
    PushButton1->SetCaption("閉じる");
    PushButton1->SetDefault(true);
    PushButton1->OnAction = [this] { PushButton1_Action(); };
    fw::SetKeyDownHandler(*this, [this](const std::string &key) { return Event_KeyDown(key); });
}

// The search comes before the check for preferences because it can run without them. The work
// folder is shown by its stored path, not by the folder it resolves to.
void PreferWindow::Event_Open() {
    SearchFFmpeg();
    const auto pref = Globals::gPref;
    if (!pref)
        return;
    UseOtherFFmpegCB->SetValue(pref->ffmpegUseOther);
    RecentEF->SetText(std::to_string(pref->mRecentCount));
    showWorkFolder(pref->TempFolderPath);
    RmAddedFileCB->SetValue(pref->mRmAfterAddedToiTunes);
}

void PreferWindow::EditField1_Open() {
    if (Globals::gPref)
        showWorkFolder(Globals::gPref->TempFolderPath);
}

void PreferWindow::showWorkFolder(const std::string &path) {
    EditField1->SetText(path);
    // Only looked at: nothing is made until a job needs the folder.
    const settings::WorkFolder work = settings::SettleWorkFolder(path, false);
    // A refused folder can bring both texts: the reason it is not used and a note on the default
    // taken instead. The reason then wins and is shown in red; a note alone stays black.
    const std::string line = work.why.empty() ? work.note : work.why;
    WorkFolderST->SetText(line);
    WorkFolderST->SetHelpTag(line);
    WorkFolderST->SetTextColor(work.why.empty() ? 0x000000 : 0xAA0000);
}

// Drops an earlier search before a new one is built. The stored row goes in before Start, so
// storedRow_ is set by the time addFound compares hits with it.
void PreferWindow::SearchFFmpeg() {
    stopSearch();
    keepStoredChoice();
    FFmpegSearch::Options options =
        FFmpegSearch::DefaultOptions(Globals::gPref ? Globals::gPref->ffmpegPath : "");
    if (SearchOptionsHook)
        SearchOptionsHook(options);
    // Both callbacks only post to the event loop and touch no control themselves. They hold alive_
    // weakly, so they do not prolong the flag's life, and they copy the hit or result because the
    // reference may be gone when the posted call runs.
    std::weak_ptr<bool> alive = alive_;
    searching_ = true;
    SearchST->SetText("ffmpegを検索しています...");
    search_ = std::make_unique<FFmpegSearch>(
        std::move(options),
        [this, alive](const FFmpegHit &hit) { fw::PostToEventLoop(alive, [this, hit] { addFound(hit); }); },
        [this, alive](const FFmpegSearchResult &result) {
            fw::PostToEventLoop(alive, [this, result] { searchEnded(result); });
        });
    search_->Start();
}

// Lists the stored ffmpeg path at most once per window: storedKept_ is set only when a row is
// really added, so a repeated search does not add it again.
void PreferWindow::keepStoredChoice() {
    const auto pref = Globals::gPref;
    if (storedKept_ || !pref || pref->ffmpegPath.empty())
        return;
    const std::string stored = pref->ffmpegPath;
    const std::optional<fw::FolderItem> item = fw::FolderItem::FromPath(stored);
    // The package's own program (the path's default) is no choice of the user's
    // while another ffmpeg is not in use.
    if (!pref->ffmpegUseOther && MVidmori::EqualFile(item, PreferClass::PackageFFmpeg()))
        return;
    storedKept_ = true;
    // The row names what would run; a choice that no longer passes the check
    // is shown as it was stored, unticked.
    const fw::PathTrust trust = fw::JudgePath(stored, fw::TrustedKind::File);
    const std::string shown = trust.Trusted() ? trust.resolved : stored;
    const std::optional<fw::FolderItem> row = fw::FolderItem::FromPath(shown);
    // addFound compares a hit's path with this text, so it must be the same string as the one in
    // the path column.
    storedRow_ = shown;
    list->AddRow({row ? GetFFmpegApplication(*row) : shown, shown});
    list->SetCellType(list->LastIndex(), 0, fw::Listbox::TypeCheckbox);
    // The tick follows the check alone, not ffmpegUseOther: a valid choice that is switched off
    // stays ticked, and store looks at the ticks only while the checkbox is on.
    list->SetCellCheck(list->LastIndex(), 0, trust.Trusted());
    // A program that is gone needs no message: its row is simply not ticked.
    if (!trust.Trusted() && item && item->Exists())
        tellRefused(stored, trust.why);
}

void PreferWindow::tellRefused(const std::string &path, const std::string &why) {
    fw::MsgBox("「" + path + "」はffmpegとして使えません...\n" + why);
}

void PreferWindow::addFound(const FFmpegHit &hit) {
    // The stored choice has its row already (a refused one keeps its own
    // name there, and the program it led to gets a row of its own).
    if (hit.storedChoice && hit.path == storedRow_)
        return;
    list->AddRow({hit.label, hit.path});
    // Left unticked, since store accepts only a single ticked row and the choice belongs to the
    // user.
    list->SetCellType(list->LastIndex(), 0, fw::Listbox::TypeCheckbox);
}

void PreferWindow::searchEnded(const FFmpegSearchResult &result) {
    searchResult_ = result;
    searching_ = false;
    // Stays true unless another ffmpeg is switched on, exists and is a different file from the
    // package's own. The stored preferences are asked, not the checkbox, so an unsaved change does
    // not alter the message.
    bool packageInUse = true;
    if (const auto pref = Globals::gPref; pref && pref->ffmpegUseOther) {
        const OrlanLapper::Item other = OrlanLapper::QrnPathToFolderItem(pref->ffmpegPath, false);
        packageInUse = !other || !other->Exists() || MVidmori::EqualFile(other, PreferClass::PackageFFmpeg());
    }
    SearchST->SetText(searchStateText(result, packageInUse));
}

// The search is told to cancel before it is destroyed. Afterwards search_ is empty and a second
// call does nothing, which lets a restart, the close event and the destructor all call this.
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

// Compares the text exactly, so two names of one file do not match; callers pass the resolved
// path. Returns -1 when no row has it.
int PreferWindow::rowOf(const std::string &path) const {
    for (int row = 0; row < list->ListCount(); ++row)
        if (list->Cell(row, 1) == path)
            return row;
    return -1;
}

// Without a selection the index is negative, and PathEF keeps the path it showed last.
void PreferWindow::list_Change() {
    if (list->ListIndex() >= 0)
        PathEF->SetText(list->Cell(list->ListIndex(), 1));
}

void PreferWindow::PushButton5_Action() {
    const std::optional<fw::FolderItem> file = fw::GetOpenFolderItem(FileTypes::pAny);
    if (!file)
        return;
    // Asked on a worker thread: "参照" waits until the answer is in.
    PushButton5->SetEnabled(false);
    handChecked_ = false;
    std::weak_ptr<bool> alive = alive_;
    // item and alive are captured by value because this method has returned by the time the thread
    // uses them. Assigning to handCheck_ stops and joins a thread still running in it, which would
    // hold up the window; the disabled button prevents a second pick from doing that.
    handCheck_ = std::jthread([this, alive, item = *file](std::stop_token stop) {
        // One that another user could change is never started; one that passes
        // is started by the path that was judged.
        const fw::PathTrust trust = fw::JudgePath(item.POSIXPath(), fw::TrustedKind::File);
        const std::optional<std::string> runs =
            trust.Trusted() ? FFmpegSearch::RunsAsFFmpeg(trust.resolved, stop) : std::nullopt;
        // Event_Close asks for the stop; the answer is then of no use and is not posted.
        if (!stop.stop_requested())
            fw::PostToEventLoop(alive, [this, item, why = trust.why, runs] { handChecked(item, why, runs); });
    });
}

void PreferWindow::handChecked(const fw::FolderItem &item, const std::string &refusal,
                               const std::optional<std::string> &runs) {
    handChecked_ = true;
    PushButton5->SetEnabled(true);
    const std::optional<fw::FolderItem> program = runs ? fw::FolderItem::FromPath(*runs) : std::nullopt;
    // The refusal is tested first because runs is empty in that case too. With no refusal, an
    // empty runs means that the file did not work as ffmpeg.
    if (!refusal.empty()) {
        tellRefused(item.POSIXPath(), refusal);
    } else if (program) {
        // Picked by another name (a link, a linked folder on the way): a
        // program listed already keeps its one row, which is selected.
        const int listed = item.POSIXPath() == program->POSIXPath() ? -1 : rowOf(program->POSIXPath());
        if (listed >= 0)
            list->SetListIndex(listed);
        else
            SelectFFmpegAddToList(*program);
    } else
        fw::MsgBox("「" + item.POSIXPath() + "」はffmpegとして動かないため、リストに加えませんでした...");
}

// A cancelled dialog changes nothing, and a picked folder is only shown until store takes it from
// the field.
void PreferWindow::PushButton4_Action() {
    if (auto folder = fw::SelectFolder())
        showWorkFolder(folder->POSIXPath());
}

void PreferWindow::BevelButton1_Action() {
    if (auto temp = fw::SpecialFolder::Temporary())
        showWorkFolder(temp->POSIXPath());
}

// Checks the ticked program and the recent count before it changes the preferences, so refused
// input leaves them as they were. False keeps the window open.
bool PreferWindow::store() {
    std::string chosen;
    if (UseOtherFFmpegCB->Value()) {
        int checked = -1;
        // checked ends as the row number, -1 for no tick or -2 for several. Ticks in rows 1 and 4
        // set it to 1 and then to -2; both negative values lead to the same message.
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
        // What is stored is the path that passed: nothing on it can change
        // but by the user or root.
        const std::string picked = list->Cell(checked, 1);
        // Judged afresh, because the file or a folder on its way may have changed since the row
        // was added.
        const fw::PathTrust trust = fw::JudgePath(picked, fw::TrustedKind::File);
        if (!trust.Trusted()) {
            tellRefused(picked, trust.why);
            return false;
        }
        chosen = trust.resolved;
    }
    const std::optional<std::int32_t> recent = RecentCountFromText(RecentEF->Text());
    if (!recent) {
        fw::MsgBox("「最近使った項目の記録数」には、0から" + std::to_string(PreferClass::kMaxRecentCount) +
                   "までの数を入れて下さい...");
        return false;
    }
    const auto pref = Globals::gPref;
    // Without a preferences object there is nothing to save, and true still lets the window close.
    if (!pref)
        return true;
    // With the checkbox off the former path is kept, so that choice is listed again the next time
    // the window opens.
    if (UseOtherFFmpegCB->Value())
        pref->ffmpegPath = chosen;
    pref->ffmpegUseOther = UseOtherFFmpegCB->Value();
    pref->mRecentCount = *recent;
    pref->TempFolderPath = EditField1->Text();
    pref->mRmAfterAddedToiTunes = RmAddedFileCB->Value();
    // The preferences object already holds the new values here; a failed write leaves the window
    // open so that the user can try again.
    if (!pref->WriteData()) {
        fw::MsgBox("環境設定を保存できませんでした...");
        return false;
    }
    return true;
}

void PreferWindow::PushButton1_Action() {
    if (!store())
        return;
    Close();
}

// Return pushes the default button and so goes through store, while Escape calls Close directly.
// False means that the key was not used here.
bool PreferWindow::Event_KeyDown(const std::string &key) {
    if (key == "\r")
        PushButton1->Push();
    else if (key == "\x1B")
        Close();
    else
        return false;
    return true;
}

// Turns the typed count into a number, or none when it has no leading number or is out of range.
// "３０" becomes "30" and gives 30; an empty text, "abc" and "-" give none.
std::optional<std::int32_t> PreferWindow::RecentCountFromText(const std::string &text) {
    const std::string typed = fw::Trim(halfWidthDigits(text));
    // A leading number: an optional sign, then a digit or a point and a digit.
    std::size_t at = !typed.empty() && (typed[0] == '+' || typed[0] == '-') ? 1 : 0;
    // Steps over a leading point so that the next test demands a digit after it: ".5" goes on to
    // the range check, "." alone does not.
    if (at < typed.size() && typed[at] == '.')
        ++at;
    if (at >= typed.size() || typed[at] < '0' || typed[at] > '9')
        return std::nullopt;
    const double count = fw::Val(typed);
    // The range is tested on the double, before the conversion to 32 bits, so a very long number
    // is refused and not overflowed. 1000 passes, while 1001 and -1 do not. The negated form also
    // refuses a NaN.
    if (!(count >= 0 && count <= PreferClass::kMaxRecentCount))
        return std::nullopt;
    return fw::ValInt32(typed);
}

// Marks the window as gone before the search is stopped. The thread checking a picked file is only
// asked to stop, so closing does not wait for it here.
void PreferWindow::Event_Close() {
    *alive_ = false;
    stopSearch();
    handCheck_.request_stop();
}

std::shared_ptr<PreferWindow> PreferWindow::Shared() {
    return fw::ImplicitInstance<PreferWindow>();
}

// A window still open is closed first, without a question. slot refers to the shared slot itself,
// so reset empties that and not a copy; an empty slot simply stays empty.
void PreferWindow::Release() {
    auto &slot = fw::ImplicitInstanceSlot<PreferWindow>();
    if (slot && !slot->Closed())
        slot->CloseWithoutAsking();
    slot.reset();
}
