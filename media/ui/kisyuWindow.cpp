/*
 * Builds the device-model window and ties it to the application: Install registers a handler that
 * fetches the shared instance, places it over the calling window and shows it modally. The button
 * turns the combo box's text into a page address and opens that in the browser, leaving the window
 * as it is.
 */
#include "media/ui/kisyuWindow.h"

#include "app/BrowserPage.h"
#include "app/WindowLinks.h"
#include "media/DeviceModelPage.h"

kisyuWindow::kisyuWindow() {
    SetTitle("機種");
    SetFrame(FrameDocument);
    SetWidth(269);
    SetHeight(97);
    SetResizable(false);
    SetCloseButton(true);
    SetMinimizeButton(true);
    SetMaximizeButton(false);

    StaticText2 = &Add<fw::StaticText>("StaticText2");
    StaticText2->SetBounds(7, 7, 240, 20);
    StaticText2->SetText("Klavenetのページで設定を調べる");
    StaticText1 = &Add<fw::StaticText>("StaticText1");
    StaticText1->SetBounds(13, 34, 50, 20);
    StaticText1->SetTextAlign(fw::StaticText::AlignCenter);
    StaticText1->SetText("機種名:");
    KisyuCB = &Add<fw::ComboBox>("KisyuCB");
    KisyuCB->SetBounds(73, 31, 180, 22);
    KisyuCB->AddRows(DeviceModelPage::Models());
    // Selects the first model, so the button has a text to work with before the user chooses.
    KisyuCB->SetListIndex(0);
    PushButton1 = &Add<fw::PushButton>("PushButton1");
    PushButton1->SetBounds(178, 66, 69, 20);
    PushButton1->SetCaption("ブラウズ");
    PushButton1->SetDefault(true);
    PushButton1->OnAction = [this] { PushButton1_Action(); };
}

void kisyuWindow::PushButton1_Action() {
    OpenPageInBrowser(DeviceModelPage::PageAddress(KisyuCB->Text()));
}

std::shared_ptr<kisyuWindow> kisyuWindow::Instance() {
    return fw::ImplicitInstance<kisyuWindow>();
}

void kisyuWindow::Release() {
    fw::ImplicitInstanceSlot<kisyuWindow>().reset();
}

void kisyuWindow::Install() {
    DeviceModelLink::SetHandler([](fw::Window &over) {
        // This local reference keeps the window alive until the handler returns, even if Release
        // empties the slot meanwhile.
        const std::shared_ptr<kisyuWindow> kisyu = Instance();
        kisyu->PlaceOver(over);
        kisyu->ShowModal();
    });
}
