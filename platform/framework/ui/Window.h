#pragma once
// A window of the framework over a Qt top-level widget.
//
// A window keeps its controls in creation order, each under its name (and
// index for the elements of a control array), so code reaches them by name
// and a test can list them. Its own events are virtual Event_* methods
// (default: the matching On* function). The controls' Open events run before
// the window's, once, when the window is first opened (by NewWindow, Show,
// ShowModal or EnsureOpen).
//
// Closing, by the user or by Close(), asks CancelClose(false) first and then
// raises Close; a closed window is hidden for good and leaves the window list.
// Quitting asks every window CancelClose(true) before any of them closes.
//
// Position and size are those of the content area (below the window's menu
// bar, when it has one) and are kept by the window itself, so a window parked
// far off screen or never shown still reports what code set.
#include "platform/framework/Exceptions.h"
#include "platform/framework/ui/Control.h"
#include "platform/framework/ui/DragItem.h"
#include "platform/framework/ui/FileType.h"
#include "platform/framework/ui/MenuHandlerTable.h"
#include "platform/framework/ui/System.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class QWidget;
class QMimeData;
class QAction;
class QMenuBar;
class QEventLoop;

namespace fw {

class MenuItem;

namespace detail {
class WindowWidget;
class ContentWidget;
class DropFilter;
} // namespace detail

class Window {
public:
    // Frame kinds as the framework numbers them.
    static constexpr int FrameDocument = 0;
    static constexpr int FrameMovableModal = 1;
    static constexpr int FrameModal = 2;
    static constexpr int FrameFloating = 3;
    static constexpr int FramePlainBox = 4;
    static constexpr int FrameShadowedBox = 5;
    static constexpr int FrameRounded = 6;
    static constexpr int FrameGlobalFloating = 7;
    static constexpr int FrameSheet = 8;
    static constexpr int FrameMetal = 9;

    Window();
    virtual ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // --- Controls -------------------------------------------------------
    // Creates a control of class C inside the window under name (and index for
    // an element of a control array). When the window is already open the
    // control's Open event runs at once.
    template <typename C, typename... A> C &Add(const std::string &name, A &&...args) {
        return AddElement<C>(name, -1, std::forward<A>(args)...);
    }
    template <typename C, typename... A> C &AddElement(const std::string &name, int index, A &&...args) {
        auto control = std::make_unique<C>(std::forward<A>(args)...);
        C &ref = *control;
        adopt(std::move(control), name, index);
        return ref;
    }
    // The control of that name (index -1) or that array element; null when none.
    Control *Find(const std::string &name, int index = -1) const;
    // As Find, as class C: KeyNotFoundException when missing, IllegalCastException
    // when the control is of another class.
    template <typename C> C &Get(const std::string &name, int index = -1) const {
        Control *c = Find(name, index);
        if (!c)
            throw KeyNotFoundException("no control " + name +
                                       (index >= 0 ? "(" + std::to_string(index) + ")" : ""));
        C *typed = dynamic_cast<C *>(c);
        if (!typed)
            throw IllegalCastException(name + " is a " + c->Kind());
        return *typed;
    }
    // The elements of a control array, by index order.
    std::vector<Control *> Elements(const std::string &name) const;
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // Control i in creation order (OutOfBoundsException outside 0 … ControlCount-1).
    Control &ControlAt(int i) const;
    // The controls that a container holds (directly or further in).
    std::vector<Control *> ControlsInside(const Control *container) const;
    // The control that has the keyboard focus in this window; null for none.
    Control *Focus() const;

    // --- Window properties -----------------------------------------------
    std::string Title() const { return title_; }
    void SetTitle(const std::string &title);
    // The modified mark of a document window (shown beside the title).
    bool Modified() const { return modified_; }
    void SetModified(bool on);
    int Left() const;
    int Top() const;
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    // Centres the window over owner, kept inside the part of owner's screen
    // that windows may use.
    void PlaceOver(const Window &owner);
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    int MaxWidth() const { return maxWidth_; }
    int MaxHeight() const { return maxHeight_; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetMaxWidth(int v);
    void SetMaxHeight(int v);
    bool Resizable() const { return resizable_; }
    void SetResizable(bool on);
    int Frame() const { return frame_; }
    void SetFrame(int kind);
    bool CloseButton() const { return closeButton_; }
    void SetCloseButton(bool on);
    bool MinimizeButton() const { return minimizeButton_; }
    void SetMinimizeButton(bool on);
    bool MaximizeButton() const { return maximizeButton_; }
    void SetMaximizeButton(bool on);
    void SetMouseCursor(MouseCursor cursor);
    MouseCursor CurrentMouseCursor() const { return cursor_; }

    // --- Life -------------------------------------------------------------
    // Runs the controls' Open events and then the window's, once.
    void EnsureOpen();
    bool Opened() const { return opened_; }
    bool Closed() const { return closed_; }
    bool Visible() const;
    void SetVisible(bool on);
    void Show();
    void Hide();
    // Shows the window and returns when it has been closed or hidden. Under
    // the dialog script (tests) the script drives the window instead.
    void ShowModal();
    bool IsModalRunning() const { return modalLoop_ != nullptr; }
    // The normal close path: CancelClose(false), then Close.
    void Close();

    // --- Menus ---------------------------------------------------------------
    void SetMenuBar(std::shared_ptr<MenuItem> bar);
    MenuItem *MenuBar() const { return menuBar_.get(); }
    std::shared_ptr<MenuItem> MenuBarPtr() const { return menuBar_; }
    void AddMenuHandler(const std::string &itemName, std::function<bool()> handler);
    bool HasMenuHandler(const std::string &itemName) const;
    bool HandleMenu(const std::string &itemName);
    // A key combination in the menus' notation ("Cmd+Q": Cmd is Ctrl here)
    // that runs action while the window is the active one, for a window that
    // has no menu bar of its own. A failure in the action is reported, never
    // passed on.
    void AddShortcut(const std::string &shortcut, std::function<void()> action);

    // --- Drops ---------------------------------------------------------------
    void AcceptTextDrop();
    void AcceptFileDrop(const FileType &type);
    bool AcceptsDrop(const QMimeData &data) const;
    // Delivers a drop to Event_DropObject (what a real drop does).
    void DeliverDrop(const QMimeData &data, int action = DragItem::ActionDefault);

    // --- Events --------------------------------------------------------------
    std::function<void()> OnOpen;
    std::function<bool(bool)> OnCancelClose;
    std::function<void()> OnClose;
    std::function<void()> OnMoved;
    std::function<void()> OnResized;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnEnableMenuItems;
    std::function<void(DragItem &, int)> OnDropObject;
    std::function<bool(int, int)> OnMouseDown;
    virtual void Event_Open();
    // True keeps the window open. appQuitting tells a quit from a plain close.
    virtual bool Event_CancelClose(bool appQuitting);
    virtual void Event_Close();
    virtual void Event_Moved();
    virtual void Event_Resized();
    virtual void Event_Activate();
    virtual void Event_Deactivate();
    virtual void Event_EnableMenuItems();
    virtual void Event_DropObject(DragItem &item, int action);
    virtual bool Event_MouseDown(int x, int y);

    // --- Qt side and the window list -------------------------------------------
    QWidget *Widget() const;
    QWidget *Content() const;
    // The window whose top-level widget holds w; null for none.
    static Window *FromWidget(const QWidget *w);
    // Open (not closed) windows, the frontmost first.
    static std::vector<Window *> All();
    // The active window, else the frontmost open one; null when none.
    static Window *Front();
    // Closes without asking: raises Close (used by the quit sequence).
    void CloseWithoutAsking();

    std::string Where(const char *event) const;

private:
    friend class Control;
    friend class detail::WindowWidget;
    friend class detail::ContentWidget;
    void adopt(std::unique_ptr<Control> control, const std::string &name, int index);
    void applyGeometry();
    void resizeTo(int width, int height);
    void ensureDropFilter();
    void applyFlags();
    void placeChildren();
    int menuBarHeight() const;
    void sizeChanged(int dw, int dh);
    void userMoved(int left, int top);
    void userResized(int width, int height);
    void activated(bool on);
    void rebuildMenuBar();
    void endModal();
    void raiseFront();

    std::unique_ptr<detail::WindowWidget> widget_;
    detail::ContentWidget *content_ = nullptr;
    QMenuBar *qmenuBar_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
    std::string title_;
    bool modified_ = false;
    bool positioned_ = false;
    int left_ = 0, top_ = 0, width_ = 300, height_ = 300;
    int minWidth_ = 64, minHeight_ = 64, maxWidth_ = 32000, maxHeight_ = 32000;
    bool resizable_ = true;
    int frame_ = FrameDocument;
    bool closeButton_ = true, minimizeButton_ = true, maximizeButton_ = true;
    MouseCursor cursor_ = MouseCursor::Standard;
    bool opened_ = false;
    bool opening_ = false;
    bool closed_ = false;
    bool asking_ = false;
    bool inCloseEvent_ = false;
    bool awaitingPlacement_ = false;
    QEventLoop *modalLoop_ = nullptr;
    std::shared_ptr<MenuItem> menuBar_;
    int menuListener_ = 0;
    std::vector<QAction *> shortcutActions_;
    std::vector<std::pair<MenuItem *, int>> shortcutKeys_;
    std::vector<QAction *> barActions_;
    MenuHandlerTable menuHandlers_;
    bool acceptText_ = false;
    std::vector<FileType> fileTypes_;
    std::unique_ptr<detail::DropFilter> dropFilter_;
};

// Constructs a window of class W and opens it (its controls' Open events, then
// its own), as the framework does when a window is created.
template <typename W, typename... A> std::shared_ptr<W> NewWindow(A &&...args) {
    auto w = std::make_shared<W>(std::forward<A>(args)...);
    w->EnsureOpen();
    return w;
}

// The one window of class W the program shows at a time: ImplicitInstance
// opens it on first use and again once it was closed; the slot lets its class
// close or drop it.
template <typename W> std::shared_ptr<W> &ImplicitInstanceSlot() {
    static std::shared_ptr<W> slot;
    return slot;
}

template <typename W> std::shared_ptr<W> ImplicitInstance() {
    std::shared_ptr<W> &slot = ImplicitInstanceSlot<W>();
    if (!slot || slot->Closed())
        slot = NewWindow<W>();
    return slot;
}

} // namespace fw
