/*
 * Fixes the item's text when it is built but tests the file again at each choice; a null file
 * counts as not found.
 */
#include "app/OpenRecentMenuItem.h"

#include "app/Globals.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/ResentFileClass.h"

OpenRecentMenuItem::OpenRecentMenuItem(const OrlanLapper::Item &item) : mFile(item) {
    if (mFile)
        SetText(RecentMenuItemText(*mFile));
    SetEnabled(true);
}

bool OpenRecentMenuItem::Event_Action() {
    if (mFile && mFile->Exists())
        Globals::DoFileOpen(mFile);
    else
        fw::MsgBox(Text() + "は、見つかりませんでした...");
    return true;
}
