/*
 * Builds the box in code: three labels, stacked by measured height, with the closing click and key
 * tied to the window. The constructor has to set fonts and texts before it calls fitTexts, because
 * the layout is computed from them. The version line stays blank until its own open handler fills
 * it. Instance and Release work on the same framework slot, so Release drops the window that
 * Instance hands out.
 */
#include "app/AboutWindow.h"

#include "app/App.h"
#include "platform/framework/ui/KeyDown.h"
#include "platform/framework/ui/TextMetrics.h"

#include <algorithm>

const char *AboutWindow::AboutText() {
    return "Vidmoriは、動画や音声を携帯電話（3GPP/3GPP2）、iPod、PSP、携帯音楽プレーヤー向けに変換する"
           "アプリケーションです。変換の設定は、変換パッケージClipmoriの default_setting "
           "フォルダから読み込みます。\n"
           "\n"
           "謝辞：\n"
           "FFmpeg — https://ffmpeg.org/\n"
           "Qt — https://www.qt.io/\n"
           "curl — https://curl.se/\n"
           "uchardet — https://www.freedesktop.org/\n"
           "libmtp — https://libmtp.sourceforge.net/\n"
           "libgpod — https://sourceforge.net/projects/gtkpod/\n"
           "\n"
           "連絡先：https://quorin.example/vidmori/";
}

AboutWindow::AboutWindow() {
    SetTitle("Vidmori");
    SetFrame(FramePlainBox);
    SetWidth(426);
    SetHeight(330);
    SetResizable(false);

    // Common look of the three labels. Each passes a mouse press on to the window's handler, so a
    // click on the text closes the box too.
    auto text = [this](const char *name, int l, int t, int w, int h, double size) -> fw::StaticText & {
        fw::StaticText &st = Add<fw::StaticText>(name);
        st.SetBounds(l, t, w, h);
        st.SetTextSize(size);
        st.SetBold(true);
        st.SetTextColor(0x000000);
        st.OnMouseDown = [this](int x, int y) { return Event_MouseDown(x, y); };
        return st;
    };
    StaticText1 = &text("StaticText1", 20, 45, 386, 300, 10);
    StaticText1->SetMultiline(true);
    StaticText1->SetText(AboutText());
    StaticText2 = &text("StaticText2", 20, 38, 128, 20, 12);
    StaticText2->OnOpen = [this] { StaticText2_Open(); };
    StaticText3 = &text("StaticText3", 20, 14, 386, 30, 18);
    StaticText3->SetText("Vidmori by Quorin Utilities");
    fitTexts();
    fw::SetKeyDownHandler(*this, [this](const std::string &key) { return Event_KeyDown(key); });
}

// The heading, the version line and the text below each other, each as tall
// as its font needs (at least as designed), and the window tall enough for
// the whole text: the fonts here are larger than the ones the box was drawn for.
void AboutWindow::fitTexts() {
    // Works from top to bottom because each top depends on the label above. The heading starts at
    // 14 and is at least 30 high, so the version line moves from 38 to at least 44; that line is
    // at least 20 high, so with the gap of 4 the text starts at 68 or further down.
    StaticText3->SetHeight(std::max(StaticText3->Height(), fw::TextHeight(*StaticText3)));
    StaticText2->SetTop(std::max(StaticText2->Top(), StaticText3->Top() + StaticText3->Height()));
    // This label is still empty here, so the height of a line is measured instead of its text.
    StaticText2->SetHeight(std::max(StaticText2->Height(), fw::LineHeight(*StaticText2)));
    StaticText1->SetTop(std::max(StaticText1->Top(), StaticText2->Top() + StaticText2->Height() + 4));
    StaticText1->SetHeight(fw::TextHeight(*StaticText1));
    // The designed 330 is the minimum; a text 400 high that starts at 68 makes the window 482
    // high.
    SetHeight(std::max(Height(), StaticText1->Top() + StaticText1->Height() + 14));
}

void AboutWindow::StaticText2_Open() {
    StaticText2->SetText("ver " + App::ShortVersion());
}

bool AboutWindow::Event_MouseDown(int, int) {
    Close();
    return false;
}

bool AboutWindow::Event_KeyDown(const std::string &key) {
    if (key != "\x1B")
        return false;
    Close();
    return true;
}

std::shared_ptr<AboutWindow> AboutWindow::Instance() {
    return fw::ImplicitInstance<AboutWindow>();
}

void AboutWindow::Release() {
    fw::ImplicitInstanceSlot<AboutWindow>().reset();
}
