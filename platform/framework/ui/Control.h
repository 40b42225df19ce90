#pragma once
// The base of every control of a window. A control has a name (shared by the
// elements of a control array, told apart by Index), a place in window
// coordinates, the common states (Enabled, Visible, help tag, text style), its
// own menu handlers and the events every control can raise.
//
// Events are virtual Event_* methods whose default implementation calls the
// matching On* function when one is set, so a subclass may implement an event
// itself and a window may bind a handler to a plain control. The layer calls
// every event inside Guard: a handler's exception is reported, never passed on.
#include "platform/framework/ui/DragItem.h"
#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/FileType.h"
#include "platform/framework/ui/MenuHandlerTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;
class QEvent;
class QMimeData;

namespace fw {

class Window;
class Control;

namespace detail {
class ControlFilter;
// The control a widget belongs to (the widget itself or a widget inside it).
Control *ControlOfWidget(const QWidget *w);
} // namespace detail

class Control {
public:
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    // The framework's class name ("PushButton", "Listbox", ...).
    virtual std::string Kind() const = 0;
    const std::string &Name() const { return name_; }
    // The element's index in its control array; -1 for a plain control.
    int Index() const { return index_; }
    fw::Window *ParentWindow() const { return window_; }
    // The container (group box) that holds the control; none at window level.
    Control *Parent() const { return parent_; }
    void SetParent(Control *container) { parent_ = container; }
    // The Qt widget; null for a control that is not drawn (a timer).
    QWidget *Widget() const { return widget_; }

    // Position and size in the window's content coordinates. Moving a
    // container moves the controls it holds by the same distance.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    // Which window edges the control keeps its distance to when the window is
    // resized (a control locked left and right stretches).
    bool LockLeft = true;
    bool LockTop = true;
    bool LockRight = false;
    bool LockBottom = false;

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool on);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    const std::string &HelpTag() const { return helpTag_; }
    void SetHelpTag(const std::string &tag);

    // Text style. A size of 0 is the system size.
    double TextSize() const { return textSize_; }
    void SetTextSize(double points);
    bool Bold() const { return bold_; }
    void SetBold(bool on);
    bool Italic() const { return italic_; }
    void SetItalic(bool on);
    bool Underline() const { return underline_; }
    void SetUnderline(bool on);
    // 0xRRGGBB; none keeps the platform's colour.
    std::uint32_t TextColor() const { return textColor_; }
    void SetTextColor(std::uint32_t rgb);

    void SetFocus();
    bool HasFocus() const;
    void Refresh();

    // Menu handlers of this control, tried first while it has the focus.
    void AddMenuHandler(const std::string &itemName, std::function<bool()> handler);
    bool HasMenuHandler(const std::string &itemName) const;
    // Runs the handler bound to itemName; false when none or it declined.
    bool HandleMenu(const std::string &itemName);
    // The framework's own handling of the standard menu items (text fields
    // handle the Edit menu): whether the item is enabled, and acting on it.
    virtual bool BuiltinMenuEnabled(const std::string &itemName) const;
    virtual bool BuiltinMenuAction(const std::string &itemName);

    // Drops onto the control itself; without these the drop goes to the window.
    void AcceptTextDrop();
    void AcceptFileDrop(const FileType &type);

    // Events shared by all controls.
    std::function<void()> OnOpen;
    std::function<bool(int, int)> OnMouseDown;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseExit;
    std::function<void()> OnEnableMenuItems;
    std::function<void(DragItem &, int)> OnDropObject;
    virtual void Event_Open();
    // True keeps the click from the control's own handling.
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseEnter();
    virtual void Event_MouseExit();
    virtual void Event_EnableMenuItems();
    virtual void Event_DropObject(DragItem &item, int action);

    // "<Kind> <Name>[(<Index>)]" and the control's state, for listings.
    std::string Describe() const;
    // A short summary of the kind-specific state ("value=1", "text=\"...\"").
    virtual std::string StateText() const;

    // "Name" or "Name(Index)" followed by "." and the event: where a failure is reported.
    std::string Where(const char *event) const;

protected:
    Control();
    // Gives the control its widget (the control deletes it when it goes).
    void setWidget(QWidget *widget);
    // The object to use as context of signal connections: destroyed first,
    // so no signal reaches a control that is being destroyed.
    QObject *context() const;
    // Widgets beside the main one that receive mouse and drop events (the
    // viewport of a scroll area, the line edit of a combo box).
    virtual std::vector<QWidget *> eventWidgets() const;
    // Called once the control belongs to a window, before its Open event.
    virtual void attached() {}
    // Called after the geometry changed.
    virtual void geometryChanged() {}
    // Re-applies the text style to the widget.
    virtual void applyFont();

    template <typename F> void raise(const char *event, F &&f) { Guard(Where(event), std::forward<F>(f)); }
    template <typename R, typename F> R raiseFor(const char *event, R fallback, F &&f) {
        return Guard<R>(Where(event), fallback, std::forward<F>(f));
    }

private:
    friend class Window;
    friend class detail::ControlFilter;
    void attach(fw::Window *window, std::string name, int index);
    void applyGeometry();
    void installFilter(QWidget *w);
    bool filterEvent(QObject *watched, QEvent *event);
    bool acceptsDrop(const QMimeData &data) const;

    std::string name_;
    int index_ = -1;
    fw::Window *window_ = nullptr;
    Control *parent_ = nullptr;
    QWidget *widget_ = nullptr;
    std::unique_ptr<detail::ControlFilter> filter_;
    int left_ = 0, top_ = 0, width_ = 80, height_ = 20;
    bool enabled_ = true;
    bool visible_ = true;
    std::string helpTag_;
    double textSize_ = 0;
    bool bold_ = false, italic_ = false, underline_ = false;
    std::uint32_t textColor_ = 0;
    bool hasTextColor_ = false;
    bool acceptText_ = false;
    std::vector<FileType> fileTypes_;
    MenuHandlerTable menuHandlers_;
};

// Quotes a text for a listing: "..." with backslash, quote, CR and LF escaped.
std::string QuoteForListing(const std::string &text);

} // namespace fw
