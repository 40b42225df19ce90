/*
 * Answers for the beep, the modifier keys and the screens through Qt, and falls back to no keys,
 * no screens and zero bounds while no application object exists. The beep count and the key
 * override are shared by the whole process, so they last until they are reset.
 */
#include "platform/framework/ui/System.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace fw {

namespace {
std::atomic<int> gBeeps{0};
std::optional<Keyboard::State> gKeyOverride;

// The override is looked at before Qt, so pinned keys work without an application.
Keyboard::State liveKeys() {
    if (gKeyOverride)
        return *gKeyOverride;
    Keyboard::State s;
    if (!QGuiApplication::instance())
        return s;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    s.option = m.testFlag(Qt::AltModifier);
    s.shift = m.testFlag(Qt::ShiftModifier);
    // Command comes from Qt's ControlModifier, so the separate control flag takes Meta.
    s.control = m.testFlag(Qt::MetaModifier);
    s.command = m.testFlag(Qt::ControlModifier);
    return s;
}
} // namespace

// Counted before the check, so a call without a QApplication counts too.
void Beep() {
    ++gBeeps;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

int BeepCount() {
    return gBeeps.load();
}
void ResetBeepCount() {
    gBeeps = 0;
}

bool Keyboard::AsyncOptionKey() {
    return liveKeys().option;
}
bool Keyboard::AsyncShiftKey() {
    return liveKeys().shift;
}
bool Keyboard::AsyncCommandKey() {
    return liveKeys().command;
}
void Keyboard::SetOverride(std::optional<State> state) {
    gKeyOverride = state;
}

int ScreenCount() {
    if (!QGuiApplication::instance())
        return 0;
    return static_cast<int>(QGuiApplication::screens().size());
}

ScreenBounds Screen(int index) {
    ScreenBounds b;
    if (!QGuiApplication::instance())
        return b;
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return b;
    const QRect r = screens[index]->geometry();
    b.Left = r.x();
    b.Top = r.y();
    b.Width = r.width();
    b.Height = r.height();
    return b;
}

} // namespace fw
