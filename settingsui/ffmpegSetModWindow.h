#pragma once
// The ffmpeg option editor: nine options of the ffmpeg line of the main
// window's command text (data rates, frame rate, picture size, sample rate,
// channels, start time, duration, file-size limit) shown in controls; an option
// whose value the user changed is ticked in the "書替え" column, and OK writes
// the ticked ones into the line. An option the line has no place for cannot be
// ticked. Modal; one shared instance, made anew after each closing.
#include <array>
#include <memory>
#include <string>

#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/Window.h"
#include "settingsui/logic/FFmpegOptions.h"

class ffmpegSetModWindow : public fw::Window {
public:
    ffmpegSetModWindow();

    // The command text: the argument of Start, rewritten by OK, emptied by Cancel.
    std::string mData;
    // The value of each option in the ffmpeg line as found; empty when absent.
    FFmpegOptions::Values mPd;
    // The ffmpeg line as found, and the copy OK rewrites.
    std::string mPrvFFmpeg;
    std::string mRepFFmpeg;

    fw::ComboBox *ComboBox5 = nullptr; // 0 video data rate
    fw::ComboBox *ComboBox3 = nullptr; // 1 frame rate
    fw::ComboBox *ComboBox4 = nullptr; // 2 picture size
    fw::ComboBox *ComboBox2 = nullptr; // 3 audio data rate
    fw::ComboBox *ComboBox1 = nullptr; // 4 sample rate
    fw::PopupMenu *d5 = nullptr;       // 5 channels
    fw::EditField *d6 = nullptr;       // 6 start time
    fw::EditField *d7 = nullptr;       // 7 duration
    fw::EditField *d8 = nullptr;       // 8 file-size limit
    std::array<fw::CheckBox *, FFmpegOptions::kCount> ChgCB{};
    fw::PushButton *PushButton1 = nullptr; // OK
    fw::PushButton *PushButton2 = nullptr; // キャンセル

    // Fills the window from text, shows it modally and returns, once it has
    // closed, the rewritten text (OK) or an empty text (Cancel).
    std::string Start(const std::string &text);
    // The value after option in line; empty when none.
    static std::string PickupTagData(const std::string &line, const std::string &option);

    // The text the control of option i holds now (the chosen row of d5).
    std::string ValueOf(int i) const;
    // Ticks ChgCB(i) exactly when the control's value differs from the line's.
    void ValueChanged(int i);
    void ComboBox4_Change();
    // OK: refused with a message naming the option while a ticked option
    // would be written empty or with a value ffmpeg cannot take.
    void PushButton1_Action();
    void PushButton2_Action();

    // The shared instance, made when there is none or the last was closed.
    static std::shared_ptr<ffmpegSetModWindow> Shared();
    // Makes the main window's option-edit button open the shared editor.
    static void Install();
    static void Release();

private:
    void CreateControls();
    void setValue(int i, const std::string &value);
};
