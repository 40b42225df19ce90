#pragma once
// The device-model window: the user picks (or types) the model of a phone or
// player and opens the wiki page with the conversion settings for it in the
// web browser. One shared instance; the window stays open after "ブラウズ".
#include <memory>

#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/Window.h"

class kisyuWindow : public fw::Window {
public:
    kisyuWindow();

    fw::StaticText *StaticText2 = nullptr;
    fw::StaticText *StaticText1 = nullptr;
    fw::ComboBox *KisyuCB = nullptr;
    fw::PushButton *PushButton1 = nullptr;

    // Opens the page of the combo box's text.
    void PushButton1_Action();

    // The one instance, made on first use and again after it was closed.
    static std::shared_ptr<kisyuWindow> Instance();
    // Drops the instance (end of the program, tests).
    static void Release();
    // Makes the main window's device-model item open this window over it.
    static void Install();
};
