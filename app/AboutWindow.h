#pragma once
// The program's About box: name, version and a text about the program with
// its credits, in a small window without a title bar. A click anywhere in it
// or Escape closes it; the next About makes it anew.
#include <memory>
#include <string>

#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Window.h"

class AboutWindow : public fw::Window {
public:
    AboutWindow();

    fw::StaticText *StaticText1 = nullptr;
    fw::StaticText *StaticText2 = nullptr;
    fw::StaticText *StaticText3 = nullptr;

    void StaticText2_Open();
    // Closes the window; false.
    bool Event_MouseDown(int x, int y) override;
    // Escape closes the window too.
    bool Event_KeyDown(const std::string &key);

    // The one instance, made when there is none or the last one was closed.
    static std::shared_ptr<AboutWindow> Instance();
    // Drops the instance (end of the program, tests).
    static void Release();

    // The about and credits text.
    static const char *AboutText();

private:
    void fitTexts();
};
