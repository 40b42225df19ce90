#include "app/AboutWindow.h"

#include "app/App.h"

namespace {
std::shared_ptr<AboutWindow> &instanceSlot() {
    static std::shared_ptr<AboutWindow> instance;
    return instance;
}
} // namespace

const char *AboutWindow::AboutText() {
    // The first line stays empty: the version line overlaps the text's top.
    return "\n"
           "Vidmoriは、動画や音声を携帯電話（3GPP/3GPP2）、iPod、PSP、携帯音楽プレーヤー向けに変換する"
           "アプリケーションです。変換の設定は、変換パッケージClipmoriの default_setting フォルダから読み込みます。\n"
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
}

void AboutWindow::StaticText2_Open() { StaticText2->SetText("ver " + App::ShortVersion()); }

bool AboutWindow::Event_MouseDown(int, int) {
    Close();
    return false;
}

std::shared_ptr<AboutWindow> AboutWindow::Instance() {
    auto &slot = instanceSlot();
    if (!slot || slot->Closed())
        slot = fw::NewWindow<AboutWindow>();
    return slot;
}

void AboutWindow::Release() { instanceSlot().reset(); }
