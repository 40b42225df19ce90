#pragma once
// Small services of the framework that windows use: the system beep, the
// keyboard's modifier state, the screens, and mouse cursors.
#include <optional>

namespace fw {

// The system alert sound. Every call is counted, so tests can see a refused
// action that the program reports by the beep alone.
void Beep();
int BeepCount();
void ResetBeepCount();

// The modifier keys held right now (Keyboard.AsyncOptionKey and friends).
// Tests may pin the answer with SetOverride; none returns to the real state.
struct Keyboard {
    struct State {
        bool option = false; // Alt on this platform
        bool shift = false;
        bool control = false;
        bool command = false; // Ctrl on this platform
    };
    static bool AsyncOptionKey();
    static bool AsyncShiftKey();
    static bool AsyncCommandKey();
    static void SetOverride(std::optional<State> state);
};

struct ScreenBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
// Number of screens (at least 1 while a GUI application exists) and the bounds
// of screen i, 0 being the main screen; index out of range gives zero bounds.
int ScreenCount();
ScreenBounds Screen(int index);

enum class MouseCursor { Standard, FingerPointer, IBeam, Wait, Cross };

} // namespace fw
