/*
 * Runs the setup program's start: the constructor installs the menu bar, and Event_Open shows the
 * introduction and then looks for two companions in the folder SetupFolder returns. Its result
 * tells the caller whether both were found.
 */
#include "setup/App.h"

#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "setup/MenuBar1.h"

namespace setup {

App::App() {
    SetMenuBar(MenuBar1::Shared());
}

std::optional<fw::FolderItem> App::SetupFolder() {
    return fw::SpecialFolder::ApplicationFolder();
}

bool App::Event_Open() {
    fw::Beep();
    fw::MsgBox("Vidmoriを利用する為には、いくつかのファイルをダウンロードし、所定のフォルダへインストールしな"
               "くてはいけませ"
               "ん。このソフトウエアは、これから、はじめてVidmoriを使おうとする方の為に、その作業を行ってくれ"
               "る簡単イン"
               "ストーラです。");
    const std::optional<fw::FolderItem> folder = SetupFolder();
    bool complete = true;
    // An unknown folder counts as a missing companion here and in the next check, so both messages
    // appear.
    if (!folder || !folder->Child("Vidmori.app").Exists()) {
        fw::Beep();
        fw::MsgBox("「Vidmori」を、Vidmori Setupと同じフォルダに入れて下さい...");
        complete = false;
    }
    if (!folder || !folder->Child("tagwright").Exists()) {
        fw::Beep();
        fw::MsgBox("「tagwright」を、Vidmori Setupと同じフォルダに入れて下さい...");
        complete = false;
    }
    // Quitting waits until both checks have run, so the user learns of everything missing in one
    // start.
    if (!complete)
        fw::Quit();
    return complete;
}

} // namespace setup
