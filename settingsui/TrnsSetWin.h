#pragma once
// The preset file editor: one preset file of the converter package edited as
// text. Every save renumbers the item blocks, makes the line ends CRLF, writes
// Shift_JIS and has the main window read its presets anew, so the edited
// preset can be chosen at once.
//
// A text holding characters Shift_JIS cannot hold is not written (a message
// names them); closing a window with unsaved changes asks first.
#include <memory>
#include <string>

#include "app/ExtEditFieldClass.h"
#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/ui/Window.h"

class TrnsSetWin : public fw::Window {
public:
    TrnsSetWin();

    // The file being edited; none while the text was never saved.
    OrlanLapper::Item mFile;
    // The next "保存" onto mFile asks first.
    bool mFirstTime = false;
    // The text differs from mPrevData (shown as the window's modified mark).
    bool mDirty = false;
    // The text as last opened or saved.
    std::string mPrevData;

    ExtEditFieldClass *ef = nullptr;

    // Loads folder's item title into the editor and shows the window. False
    // (a message shown, the window closed) when the file cannot be read.
    bool OpenEdit(const std::string &title, const fw::FolderItem &folder);
    // Save of a text that has no file yet.
    void SaveEdit();
    static std::string ReNumbering(const std::string &text);
    // Renumbers the editor's text and makes its line ends CRLF; the editor
    // shows the result, which is returned.
    std::string BeforeSave();

    void ef_TextChange();
    bool _FileClose_Action();
    bool _FileSave_Action();
    bool _FileSaveAs_Action();
    void Event_EnableMenuItems() override;
    // Unsaved changes: asks whether to save them ("キャンセル" and Escape keep the window).
    bool Event_CancelClose(bool appQuitting) override;

    // File > "新規...": a new untitled editor holding the sample preset.
    static std::shared_ptr<TrnsSetWin> NewFromSample();
    // A new editor on folder's item name (the main window's "設定編集" and
    // installed settings files); none when the file cannot be read.
    static std::shared_ptr<TrnsSetWin> Open(const std::string &name, const fw::FolderItem &folder);
    // The open editors (tests, the end of the program).
    static void ReleaseAll();

private:
    void AddMenuHandlers();
    // Warns about characters Shift_JIS cannot hold; true when there are none.
    bool checkEncodable(const std::string &text);
    // Writes the text to file in Shift_JIS (replacing it whole); a message on failure.
    bool writeFile(const fw::FolderItem &file, const std::string &text);
    // After a save that wrote: the text is the saved one, and the presets are read anew.
    void saved();
};
