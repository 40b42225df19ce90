/*
 * Edits converter presets as text, one window for each preset or sample opened. mPrevData is the
 * baseline: text that differs from it marks the window modified and makes closing ask. The save
 * routes share their steps: BeforeSave normalises the text, checkEncodable and writeFile can each
 * refuse it, and saved() follows a successful write to take the new baseline and have the main
 * window reload its presets. Windows that opened successfully sit in one list, which keeps them
 * alive until they are pruned or ReleaseAll clears it.
 */
#include "settingsui/TrnsSetWin.h"

#include <algorithm>
#include <vector>

#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "foundation/MVidmori.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/TextStreams.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/Menu.h"
#include "settings/CDefaultSetting.h"
#include "settings/MClipmori.h"
#include "settingsui/logic/PresetText.h"

namespace {

constexpr const char *kProposedName = "Transcoding_Untitle.ini";

// The save chooser for a preset, opening in the folder the main window reads
// presets from, so a preset saved there appears under 機種.
std::optional<fw::FolderItem> chooseSaveFile() {
    return fw::GetSaveFolderItem(FileTypes::pText, kProposedName, MClipmori::PresetFolder());
}

std::vector<std::shared_ptr<TrnsSetWin>> &openEditors() {
    static std::vector<std::shared_ptr<TrnsSetWin>> editors;
    return editors;
}

// Closed editors are pruned here, when the next one is added, so a closed window can stay in the
// list until then or until ReleaseAll.
void keep(const std::shared_ptr<TrnsSetWin> &w) {
    auto &all = openEditors();
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto &e) { return e->Closed(); }), all.end());
    all.push_back(w);
}

} // namespace

TrnsSetWin::TrnsSetWin() {
    SetTitle("Untitled");
    SetWidth(660);
    SetHeight(660);
    SetResizable(true);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(true);
    SetMenuBar(MenuBar1::Shared());

    ef = &Add<ExtEditFieldClass>("ef", true);
    ef->SetBounds(0, 0, 660, 660);
    ef->LockLeft = ef->LockTop = ef->LockRight = ef->LockBottom = true;
    ef->SetScrollbars(true, true);
    ef->SetTextSize(10);
    ef->SetAcceptTabs(false);
    ef->BindSelectAll();
    ef->OnTextChange = [this] { ef_TextChange(); };
    AddMenuHandlers();
}

void TrnsSetWin::AddMenuHandlers() {
    AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
    AddMenuHandler("FileSave", [this] { return _FileSave_Action(); });
    AddMenuHandler("FileSaveAs", [this] { return _FileSaveAs_Action(); });
}

void TrnsSetWin::Event_EnableMenuItems() {
    if (fw::MenuItem *bar = MenuBar())
        for (const char *name : {"FileClose", "FileSave", "FileSaveAs"})
            if (fw::MenuItem *item = bar->FindItem(name))
                item->SetEnabled(true);
}

// Undoing an edit by hand clears the mark again, because the whole text is compared with mPrevData
// rather than a change being counted.
void TrnsSetWin::ef_TextChange() {
    // Exact: a change of letter case alone is a change.
    mDirty = ef->Text() != mPrevData;
    SetModified(mDirty);
}

bool TrnsSetWin::OpenEdit(const std::string &title, const fw::FolderItem &folder) {
    SetTitle(title);
    mFile = folder.Child(title);
    auto in = fw::TextInputStream::Open(mFile->POSIXPath(), fw::Encodings::ShiftJIS);
    std::string text;
    if (in)
        text = in->ReadAll();
    // ReadFailed is asked after ReadAll, so a file that opens but breaks off while being read is
    // refused too, instead of showing part of its text.
    if (!in || in->ReadFailed()) {
        fw::MsgBox("「" + title + "」を開けませんでした...");
        CloseWithoutAsking();
        return false;
    }
    ef->SetText(PresetText::ToCRLF(text));
    // The baseline is read back from the editor after the CRLF conversion, so a file with bare LF
    // line ends does not count as changed just by being opened. The flags are reset after SetText
    // because its change handler would compare with the old baseline.
    mPrevData = ef->Text();
    mDirty = false;
    SetModified(false);
    mFirstTime = true;
    Show();
    return true;
}

std::string TrnsSetWin::ReNumbering(const std::string &text) {
    return PresetText::ReNumbering(text);
}

// The editor keeps the renumbered text even when the save is then refused or cancelled. What is
// returned is what gets checked and written.
std::string TrnsSetWin::BeforeSave() {
    const std::string t = PresetText::ToCRLF(ReNumbering(ef->Text()));
    ef->SetText(t);
    return t;
}

bool TrnsSetWin::checkEncodable(const std::string &text) {
    const std::vector<std::string> bad = PresetText::CharactersNotInShiftJIS(text);
    if (bad.empty())
        return true;
    std::string list;
    for (const std::string &c : bad)
        list += "「" + c + "」";
    fw::MsgBox("次の文字はShift_JISで保存できないため、保存しませんでした：" + list +
               "\nこれらの文字を取り除いてから保存して下さい...");
    return false;
}

// The text is encoded before the output is created, so a text that fails to encode leaves the file
// on disk alone. A failed write or commit ends in the same message, and false tells the caller to
// skip saved().
bool TrnsSetWin::writeFile(const fw::FolderItem &file, const std::string &text) {
    const std::optional<std::string> bytes = fw::EncodeText(text, fw::Encodings::ShiftJIS);
    auto out =
        bytes ? fw::TextOutputStream::CreateReplacing(file.POSIXPath(), fw::Encodings::ShiftJIS) : nullptr;
    if (!out || !out->WriteBytes(*bytes) || !out->Commit()) {
        fw::MsgBox("「" + file.Name() + "」を保存できませんでした...");
        return false;
    }
    return true;
}

// Callers set mFile first, since its parent folder decides which preset is chosen. Without a main
// window or its list there is nothing to refresh, so the loaded presets are just dropped.
void TrnsSetWin::saved() {
    mPrevData = ef->Text();
    mDirty = false;
    SetModified(false);
    const std::shared_ptr<cWin> main = Globals::MainWin;
    if (!main || !main->tclb) {
        MClipmori::cds.reset();
        return;
    }
    // 機種 keeps the saved preset chosen; a file saved outside the preset
    // folder is no preset there, so the type chosen before stays.
    std::string chosen;
    const OrlanLapper::Item presets = MClipmori::PresetFolder();
    const OrlanLapper::Item folder = mFile ? mFile->Parent() : std::nullopt;
    if (presets && folder && MVidmori::EqualFile(folder, presets))
        chosen = mFile->Name();
    else if (const auto store = MClipmori::cds;
             store && main->tclb->ListIndex() >= 0 && main->tclb->ListIndex() <= store->Count())
        chosen = store->File(main->tclb->ListIndex()).fName;
    main->ReadPresetsAnew(chosen);
}

bool TrnsSetWin::_FileClose_Action() {
    Close();
    return true;
}

bool TrnsSetWin::_FileSave_Action() {
    if (!mFile) {
        SaveEdit();
        return true;
    }
    const std::string text = BeforeSave();
    if (!checkEncodable(text))
        return true;
    // The question comes once per window: OK clears mFirstTime before the write, so a retry after
    // a failed write does not ask again. Cancelling leaves it set.
    if (mFirstTime) {
        fw::MessageDialog question;
        question.Icon = fw::MessageDialog::IconCaution;
        question.Message = "上書き保存していいですか？";
        question.Explanation = "新たに保存する場合は、別名で保存を行って下さい...";
        question.ActionButton = {"OK", true};
        question.CancelButton = {"キャンセル", true};
        if (question.ShowModal() != fw::MessageDialog::Pressed::Action)
            return true;
    }
    mFirstTime = false;
    if (writeFile(*mFile, text))
        saved();
    return true;
}

// The chooser comes before BeforeSave, so cancelling it leaves the text as typed. Title and mFile
// change after the write has succeeded; until then the window stays tied to its earlier file.
// mFirstTime is left alone, so the next plain save may still ask.
bool TrnsSetWin::_FileSaveAs_Action() {
    const auto file = chooseSaveFile();
    if (!file)
        return true;
    const std::string text = BeforeSave();
    if (!checkEncodable(text) || !writeFile(*file, text))
        return true;
    SetTitle(file->Name());
    mFile = file;
    saved();
    return true;
}

// Unlike _FileSaveAs_Action, this checks the text before asking for a place, so nobody picks a
// file for a text that cannot be stored.
void TrnsSetWin::SaveEdit() {
    const std::string text = BeforeSave();
    if (!checkEncodable(text))
        return;
    const auto file = chooseSaveFile();
    if (!file || !writeFile(*file, text))
        return;
    SetTitle(file->Name());
    mFile = file;
    saved();
}

// True keeps the window open, false lets it close.
bool TrnsSetWin::Event_CancelClose(bool) {
    if (!mDirty)
        return false;
    fw::MessageDialog question;
    question.Icon = fw::MessageDialog::IconCaution;
    question.Message = "「" + Title() + "」への変更を保存しますか？";
    question.Explanation = "保存しないと、変更は失われます。";
    question.ActionButton = {"保存", true};
    question.AlternateActionButton = {"保存しない", true};
    question.CancelButton = {"キャンセル", true};
    switch (question.ShowModal()) {
    case fw::MessageDialog::Pressed::Alternate:
        return false;
    case fw::MessageDialog::Pressed::Action:
        _FileSave_Action();
        return mDirty; // a save that did not write keeps the window
    default:
        return true;
    }
}

// mPrevData stays empty, so the sample itself differs from the baseline and counts as unsaved.
// With mFile empty, the first save goes through SaveEdit and asks for a place.
std::shared_ptr<TrnsSetWin> TrnsSetWin::NewFromSample() {
    auto w = fw::NewWindow<TrnsSetWin>();
    keep(w);
    w->Show();
    w->mFirstTime = true;
    w->mFile.reset();
    w->ef->SetText(
        PresetText::ToCRLF(fw::DecodeText(Transcoding_Sample(), fw::Encodings::ShiftJIS).value_or("")));
    return w;
}

// The editor joins the list after its file was read; one that failed has already been closed by
// OpenEdit.
std::shared_ptr<TrnsSetWin> TrnsSetWin::Open(const std::string &name, const fw::FolderItem &folder) {
    auto w = fw::NewWindow<TrnsSetWin>();
    if (!w->OpenEdit(name, folder))
        return nullptr;
    keep(w);
    return w;
}

// Unsaved changes are dropped without a question.
void TrnsSetWin::ReleaseAll() {
    for (const auto &w : openEditors())
        if (!w->Closed())
            w->CloseWithoutAsking();
    openEditors().clear();
}
