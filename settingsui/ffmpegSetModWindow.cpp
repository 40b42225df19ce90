/*
 * Changes the options of the ffmpeg line inside a settings text through a modal form. Start finds
 * the line, fills the controls from its values and blocks until the window closes; its result is
 * the text with the line rewritten after OK, or an empty string after cancel. An option is known
 * everywhere by one index, 0 to 8, which ties together its control, its tick box in ChgCB and its
 * original value in mPd. Editing a control sets its tick by comparison with mPd, and the ticks
 * tell OK what to write.
 */
#include "settingsui/ffmpegSetModWindow.h"

#include "app/WindowLinks.h"
#include "platform/framework/Text.h"
#include "platform/framework/ui/Dialogs.h"

namespace {

// Shared by the video and the audio data rate lists, so a change here shows in both.
const std::vector<std::string> kDataRates = {"8",  "16", "20",  "24",  "28",  "32",  "40",  "48",  "56", "64",
                                             "80", "96", "112", "128", "160", "192", "224", "256", "320"};

} // namespace

ffmpegSetModWindow::ffmpegSetModWindow() {
    SetTitle("ffmpeg設定変更");
    SetWidth(300);
    SetHeight(461);
    SetResizable(false);
    SetFrame(FrameMovableModal);
    SetCloseButton(false);
    SetMaximizeButton(false);
    SetMinimizeButton(true);
    CreateControls();
}

void ffmpegSetModWindow::CreateControls() {
    // For the row captions, 20 + 100 and 2 + 118 both end at 120, which leaves 5 pixels before the
    // controls at 125.
    auto label = [this](const char *name, const char *text, int left, int top, int width, int align,
                        double size) {
        fw::StaticText &t = Add<fw::StaticText>(name);
        // The row captions keep their right edge but take the margin too:
        // the Japanese fonts here are wider than the 100 pixels allow.
        if (align == fw::StaticText::AlignRight && left == 20)
            left = 2, width = 118;
        t.SetBounds(left, top, width, 20);
        t.SetText(text);
        t.SetTextAlign(align);
        t.SetTextSize(size);
        return &t;
    };
    auto heading = [&](const char *name, const char *text, int top, int width) {
        fw::StaticText *t = label(name, text, 20, top, width, fw::StaticText::AlignLeft, 0);
        t->SetBold(true);
        t->SetUnderline(true);
    };
    // Starts on the first row, so an option the line gives no value for shows that row.
    auto combo = [this](const char *name, int top, int width, const std::vector<std::string> &rows) {
        fw::ComboBox &c = Add<fw::ComboBox>(name);
        c.SetBounds(125, top, width, 20);
        c.AddRows(rows);
        c.SetListIndex(0);
        return &c;
    };
    auto field = [this](const char *name, int top) {
        fw::EditField &f = Add<fw::EditField>(name);
        f.SetBounds(125, top, 70, 22);
        return &f;
    };
    constexpr int R = fw::StaticText::AlignRight;
    constexpr int L = fw::StaticText::AlignLeft;

    heading("StaticText7", "ビデオ", 14, 100);
    label("StaticText1", "データレート：", 20, 45, 100, R, 11);
    ComboBox5 = combo("ComboBox5", 42, 60, kDataRates);
    label("StaticText13", "kbps", 195, 45, 50, L, 0);
    label("StaticText3", "フレームレート：", 20, 73, 100, R, 11);
    ComboBox3 = combo("ComboBox3", 70, 60,
                      {"8", "10", "12", "14.985", "15", "24", "25", "29.97", "30", "59.94", "60"});
    label("StaticText14", "fps", 195, 73, 50, L, 0);
    label("StaticText2", "画像サイズ：", 20, 100, 100, R, 11);
    ComboBox4 = combo("ComboBox4", 100, 120,
                      {"160x120", "176x144 QCIF", "320x240 QVGA", "352x288 CIF", "640x480 VGA", "768x576 SD",
                       "1280x720 HD", "1920x1080 HD"});

    heading("StaticText8", "オーディオ", 149, 100);
    label("StaticText4", "データレート：", 20, 181, 100, R, 11);
    ComboBox2 = combo("ComboBox2", 177, 60, kDataRates);
    label("StaticText15", "kbps", 195, 180, 50, L, 0);
    label("StaticText5", "サンプルレート：", 20, 209, 100, R, 11);
    ComboBox1 = combo("ComboBox1", 206, 80,
                      {"8000", "11025", "12000", "16000", "22050", "24000", "32000", "44100", "48000"});
    label("StaticText16", "Hz", 212, 209, 33, L, 0);
    label("StaticText6", "チャンネル：", 20, 239, 100, R, 11);
    d5 = &Add<fw::PopupMenu>("d5");
    d5->SetBounds(125, 237, 120, 20);
    d5->AddRows({"1", "2"});
    d5->SetListIndex(0);

    heading("StaticText9", "時間／ファイルサイズ", 279, 142);
    label("StaticText10", "変換開始の時間：", 20, 306, 100, R, 11);
    d6 = field("d6", 302);
    label("StaticText17", "秒から", 204, 306, 50, L, 12);
    label("StaticText11", "変換する長さ：", 20, 334, 100, R, 11);
    d7 = field("d7", 330);
    label("StaticText18", "秒間", 204, 334, 50, L, 12);
    label("StaticText12", "ファイル上限：", 20, 364, 100, R, 11);
    d8 = field("d8", 359);
    label("StaticText19", "KB", 204, 363, 50, L, 12);

    label("StaticText20", "書替え", 243, 20, 50, fw::StaticText::AlignCenter, 0);
    // Tops in option order: video rate, frame rate, picture size, audio rate, sample rate,
    // channels, start time, length, size limit. The order must match ValueOf and setValue, or a
    // tick would stand beside another option's control.
    const int checkTops[FFmpegOptions::kCount] = {43, 70, 100, 177, 204, 236, 302, 331, 360};
    for (int i = 0; i < FFmpegOptions::kCount; ++i) {
        fw::CheckBox &cb = AddElement<fw::CheckBox>("ChgCB", i);
        cb.SetBounds(258, checkTops[i], 20, 20);
        ChgCB[static_cast<std::size_t>(i)] = &cb;
    }

    fw::Separator &sep = Add<fw::Separator>("Separator1");
    sep.SetBounds(10, 396, 280, 4);
    PushButton2 = &Add<fw::PushButton>("PushButton2");
    PushButton2->SetBounds(105, 420, 90, 20);
    PushButton2->SetCaption("キャンセル");
    PushButton2->OnAction = [this] { PushButton2_Action(); };
    PushButton1 = &Add<fw::PushButton>("PushButton1");
    PushButton1->SetBounds(206, 420, 80, 20);
    PushButton1->SetCaption("OK");
    PushButton1->OnAction = [this] { PushButton1_Action(); };

    // Bound last, so filling the lists above ticks nothing.
    ComboBox5->OnTextChange = [this] { ValueChanged(0); };
    ComboBox3->OnTextChange = [this] { ValueChanged(1); };
    ComboBox4->OnTextChange = [this] { ValueChanged(2); };
    ComboBox4->OnChange = [this] { ComboBox4_Change(); };
    ComboBox2->OnTextChange = [this] { ValueChanged(3); };
    ComboBox1->OnTextChange = [this] { ValueChanged(4); };
    d5->OnChange = [this] { ValueChanged(5); };
    d6->OnTextChange = [this] { ValueChanged(6); };
    d7->OnTextChange = [this] { ValueChanged(7); };
    d8->OnTextChange = [this] { ValueChanged(8); };
}

std::string ffmpegSetModWindow::PickupTagData(const std::string &line, const std::string &option) {
    return FFmpegOptions::PickupTagData(line, option);
}

// Maps an option index to its control's text. setValue is the counterpart and needs the same
// order; an index above 7 falls to d8.
std::string ffmpegSetModWindow::ValueOf(int i) const {
    switch (i) {
    case 0:
        return ComboBox5->Text();
    case 1:
        return ComboBox3->Text();
    case 2:
        return ComboBox4->Text();
    case 3:
        return ComboBox2->Text();
    case 4:
        return ComboBox1->Text();
    case 5:
        return d5->Text();
    case 6:
        return d6->Text();
    case 7:
        return d7->Text();
    default:
        return d8->Text();
    }
}

// Writing to a control can run its change handler and so ValueChanged, which is why Start sets the
// ticks after its last call here.
void ffmpegSetModWindow::setValue(int i, const std::string &value) {
    switch (i) {
    case 0:
        ComboBox5->SetText(value);
        break;
    case 1:
        ComboBox3->SetText(value);
        break;
    case 2:
        ComboBox4->SetText(value);
        break;
    case 3:
        ComboBox2->SetText(value);
        break;
    case 4:
        ComboBox1->SetText(value);
        break;
    case 5: {
        // "1" and "2" have their rows; any other channel count shows no row.
        const int row = fw::ValInt32(value) - 1;
        d5->SetListIndex(value == "1" || value == "2" ? row : -1);
        break;
    }
    case 6:
        d6->SetText(value);
        break;
    case 7:
        d7->SetText(value);
        break;
    default:
        d8->SetText(value);
        break;
    }
}

// The tick follows the comparison, not the act of editing: with "128" in the line, choosing "192"
// ticks the box and going back to "128" unticks it. The texts are compared as strings, so another
// spelling of the same number counts as a change.
void ffmpegSetModWindow::ValueChanged(int i) {
    const auto k = static_cast<std::size_t>(i);
    // An option the line has no place for stays unticked: OK could not write it.
    ChgCB[k]->SetValue(ChgCB[k]->Enabled() && ValueOf(i) != mPd[k]);
}

// Cuts the size's name off a chosen row: "640x480 VGA" has its blank at position 7 and becomes
// "640x480", the form that can be compared with the line's value. The result has no blank, so a
// repeated call changes nothing.
void ffmpegSetModWindow::ComboBox4_Change() {
    const std::string text = ComboBox4->Text();
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos)
        ComboBox4->SetText(text.substr(0, blank));
}

std::string ffmpegSetModWindow::Start(const std::string &text) {
    mData = text;
    if (auto line = FFmpegOptions::FindFFmpegLine(text)) {
        // Both begin as the line found. mPrvFFmpeg stays as it is, to locate the line in mData
        // later, while mRepFFmpeg takes the rewriting.
        mPrvFFmpeg = *line;
        mRepFFmpeg = *line;
        mPd = FFmpegOptions::ReadValues(*line);
    }
    // Options without a value in the line are skipped and leave their controls as they were.
    for (int i = 0; i < FFmpegOptions::kCount; ++i)
        if (!mPd[static_cast<std::size_t>(i)].empty())
            setValue(i, mPd[static_cast<std::size_t>(i)]);
    // The line's own values are no change (a channel count without a row included).
    // An option the line has no place for cannot be ticked; its help tag says why.
    for (int i = 0; i < FFmpegOptions::kCount; ++i) {
        fw::CheckBox *cb = ChgCB[static_cast<std::size_t>(i)];
        cb->SetValue(false);
        cb->SetEnabled(FFmpegOptions::HasPlace(mRepFFmpeg, i));
        cb->SetHelpTag(FFmpegOptions::NoPlaceReason(mRepFFmpeg, i));
    }
    // Blocks until a button closes the window; by then the button's action has left the result in
    // mData.
    ShowModal();
    return mData;
}

// Collects the values and ticks, has both checks pass them, then rewrites. A refused value returns
// before mRepFFmpeg or mData is touched, so the window stays open with the entries as typed and OK
// can be pressed again.
void ffmpegSetModWindow::PushButton1_Action() {
    FFmpegOptions::Values now;
    FFmpegOptions::Ticks ticked{};
    for (int i = 0; i < FFmpegOptions::kCount; ++i) {
        now[static_cast<std::size_t>(i)] = ValueOf(i);
        const fw::CheckBox *cb = ChgCB[static_cast<std::size_t>(i)];
        ticked[static_cast<std::size_t>(i)] = cb->Value() && cb->Enabled();
    }
    // The option's row caption and the option as the line spells it.
    const auto named = [this](int i) {
        return "「" + std::string(FFmpegOptions::kOptions[static_cast<std::size_t>(i)].label) + "」（" +
               fw::Trim(FFmpegOptions::LiteralIn(mRepFFmpeg, i)) + "）";
    };
    // Both checks get the same line, values and ticks as Rewrite below, so they judge what would
    // be written. Unticking the box is therefore a way past either message.
    if (auto empty = FFmpegOptions::EmptyValueWritten(mRepFFmpeg, mPd, now, ticked)) {
        fw::MsgBox(named(*empty) + "の値が空です。値を入れるか、書替えのチェックを外して下さい...");
        return;
    }
    if (auto bad = FFmpegOptions::MalformedValueWritten(mRepFFmpeg, mPd, now, ticked)) {
        fw::MsgBox(named(*bad) + "の値「" + now[static_cast<std::size_t>(*bad)] + "」は使えません。" +
                   FFmpegOptions::ValueForm(*bad) + "で入れるか、書替えのチェックを外して下さい...");
        return;
    }
    mRepFFmpeg = FFmpegOptions::Rewrite(mRepFFmpeg, mPd, now, ticked);
    // When no ffmpeg line was found, mPrvFFmpeg is empty and there is nothing to search for, so
    // the text goes back as it came.
    if (!mPrvFFmpeg.empty())
        mData = fw::ReplaceB(mData, mPrvFFmpeg, mRepFFmpeg);
    Close();
}

// The empty text is the sign of a cancel: Start returns it, and the handler set in Install passes
// it on as the rewritten line.
void ffmpegSetModWindow::PushButton2_Action() {
    mData.clear();
    Close();
}

std::shared_ptr<ffmpegSetModWindow> ffmpegSetModWindow::Shared() {
    return fw::ImplicitInstance<ffmpegSetModWindow>();
}

// The handler returns once the modal window has closed, so rewritten is filled by the time its
// caller goes on.
void ffmpegSetModWindow::Install() {
    OptionEditorLink::SetHandler(
        [](const std::string &line, std::string &rewritten) { rewritten = Shared()->Start(line); });
}

// slot refers to the shared slot itself, so the reset drops the stored instance and not a copy. An
// open window is closed first.
void ffmpegSetModWindow::Release() {
    auto &slot = fw::ImplicitInstanceSlot<ffmpegSetModWindow>();
    if (slot && !slot->Closed())
        slot->CloseWithoutAsking();
    slot.reset();
}
