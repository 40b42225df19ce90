/*
 * Hangs an event filter on a window's top-level widget that turns key presses into short strings
 * and offers them to one handler, whose answer decides whether Qt goes on processing the key. The
 * filter is a child of that widget, so Qt frees it together with the widget.
 */
#include "platform/framework/ui/KeyDown.h"

#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/Window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace fw {

namespace {

// Sits on the window's top-level widget, where a key arrives when the focused
// control (or no control) did not take it.
class KeyDownFilter : public QObject {
public:
    KeyDownFilter(Window &window, std::function<bool(const std::string &)> handler)
        : QObject(window.Widget()), window_(window), handler_(std::move(handler)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window_.Widget() || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        std::string text;
        if (key->key() == Qt::Key_Escape)
            text = "\x1B";
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            text = "\r";
        else
            text = key->text().toStdString();
        // Keys that type nothing, such as Shift alone, go on to Qt without the handler being
        // asked.
        if (text.empty())
            return false;
        // A handler that throws counts as not having taken the key, because false is the fallback.
        return Guard<bool>(window_.Where("KeyDown"), false, [this, &text] { return handler_(text); });
    }

private:
    Window &window_;
    std::function<bool(const std::string &)> handler_;
};

} // namespace

void SetKeyDownHandler(Window &window, std::function<bool(const std::string &key)> handler) {
    for (QObject *old : window.Widget()->children())
        if (auto *filter = dynamic_cast<KeyDownFilter *>(old)) {
            window.Widget()->removeEventFilter(filter);
            delete filter;
        }
    if (!handler)
        return;
    window.Widget()->installEventFilter(new KeyDownFilter(window, std::move(handler)));
}

} // namespace fw
