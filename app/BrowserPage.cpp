/*
 * Passes the address to the desktop's URL opener and shows it in a message box if that reports
 * failure.
 */
#include "app/BrowserPage.h"

#include "platform/desktop/OpenURL.h"
#include "platform/framework/ui/Dialogs.h"

void OpenPageInBrowser(const std::string &address) {
    if (!desktop::urlOpener().OpenURL(address))
        fw::MsgBox("ブラウザでページを開けませんでした。次のアドレスをブラウザで開いて下さい...\n" + address);
}
