/*
 * Runs a window's life, geometry, controls, menus and drops over a plain QWidget. Small Qt classes
 * receive the events and call back into their Window, which keeps its own size and position and
 * pushes them to Qt through applyGeometry and applyFlags. Handlers called from here go through
 * Guard, under a name built by Where. Size and position are stored before Moved and Resized run,
 * so handlers read the new values. The first showing raises Open; closing asks CancelClose, raises
 * Close and hides the widget, after which Show does nothing.
 */
#include "platform/framework/ui/Window.h"

#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/QtText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace fw {

namespace {
// Every window that exists, the frontmost first.
std::vector<Window *> &registry() {
    // The pointers are not owned. A window joins at the back when constructed, leaves when
    // destroyed, and raiseFront moves it forward.
    static std::vector<Window *> windows;
    return windows;
}

} // namespace

namespace detail {

// The top-level Qt widget. Its owner becomes null once the Window's destructor calls detach, so
// late Qt events do not reach a window that is being taken apart.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window *owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent *e) override {
        // The window decides through CancelClose; Qt only ever hides it.
        e->ignore();
        if (owner_)
            owner_->Close();
    }
    void moveEvent(QMoveEvent *e) override {
        QWidget::moveEvent(e);
        // Spontaneous events come from the window system. Moves made through SetBounds are not
        // spontaneous, and it raises Moved for them itself.
        if (owner_ && e->spontaneous())
            owner_->userMoved(geometry().x(), geometry().y());
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (!owner_)
            return;
        // The children are laid out after each resize, but just one from the window system is
        // taken as a new size. The menu bar is subtracted because height_ counts the content
        // alone: a widget 500 high with a bar of 22 gives 478.
        owner_->placeChildren();
        if (e->spontaneous())
            owner_->userResized(width(), height() - owner_->menuBarHeight());
    }
    void changeEvent(QEvent *e) override {
        QWidget::changeEvent(e);
        if (owner_ && e->type() == QEvent::ActivationChange)
            owner_->activated(isActiveWindow());
    }
    // Tab passes over controls that lie wholly outside the window's content
    // area (a column beyond a narrowed window's edge, a button placed above
    // the top): they are on no screen, so they take no focus from the keyboard.
    bool focusNextPrevChild(bool next) override {
        // Holds the controls whose focus policy is taken away for the base call, with the policy
        // to give back.
        std::vector<std::pair<QWidget *, Qt::FocusPolicy>> parked;
        if (owner_) {
            QWidget *content = owner_->Content();
            for (QWidget *w : content->findChildren<QWidget *>()) {
                if (!(w->focusPolicy() & Qt::TabFocus))
                    continue;
                // Measured in content coordinates, since a control may sit inside another widget.
                // One pixel inside the area is enough to stay in the tab order.
                const QRect shown(w->mapTo(content, QPoint(0, 0)), w->size());
                if (shown.intersects(content->rect()))
                    continue;
                parked.emplace_back(w, w->focusPolicy());
                w->setFocusPolicy(Qt::NoFocus);
            }
        }
        const bool moved = QWidget::focusNextPrevChild(next);
        // In the order found: a control before the widgets inside it, which a
        // control's own policy may reach through its focus proxy.
        for (const auto &[w, policy] : parked)
            w->setFocusPolicy(policy);
        return moved;
    }

private:
    Window *owner_;
};

class ContentWidget : public QWidget {
public:
    ContentWidget(Window *owner, QWidget *parent) : QWidget(parent), owner_(owner) {}

protected:
    // The point is in content coordinates, so y is 0 just below the menu bar. A click that the
    // handler does not take goes on to Qt's usual handling.
    void mousePressEvent(QMouseEvent *e) override {
        const QPoint p = e->position().toPoint();
        Window *w = owner_;
        const bool handled =
            Guard<bool>(w->Where("MouseDown"), false, [w, p] { return w->Event_MouseDown(p.x(), p.y()); });
        if (!handled)
            QWidget::mousePressEvent(e);
    }

private:
    Window *owner_;
};

// Watches the content widget. Returning true ends the event here; false leaves it to Qt, as for
// data the window does not accept.
class DropFilter : public QObject {
public:
    explicit DropFilter(Window *owner) : owner_(owner) {}
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag-enter event derives from the drag-move event, so one cast serves both.
            auto *de = static_cast<QDragMoveEvent *>(event);
            if (de->mimeData() && owner_->AcceptsDrop(*de->mimeData())) {
                de->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto *de = static_cast<QDropEvent *>(event);
            if (!de->mimeData() || !owner_->AcceptsDrop(*de->mimeData()))
                return false;
            // This also sets dropAction to the proposed action, which is read below. An action
            // other than copy, move or link stays ActionDefault.
            de->acceptProposedAction();
            int action = DragItem::ActionDefault;
            if (de->dropAction() == Qt::CopyAction)
                action = DragItem::ActionCopy;
            else if (de->dropAction() == Qt::MoveAction)
                action = DragItem::ActionMove;
            else if (de->dropAction() == Qt::LinkAction)
                action = DragItem::ActionLink;
            owner_->DeliverDrop(*de->mimeData(), action);
            return true;
        }
        default:
            return false;
        }
    }

private:
    Window *owner_;
};

} // namespace detail

// The content widget is a Qt child of the window's widget and is deleted with it, so a plain
// pointer is enough.
Window::Window() : widget_(std::make_unique<detail::WindowWidget>(this)) {
    content_ = new detail::ContentWidget(this, widget_.get());
    // Keeps Qt from ending the application when the last window is closed.
    widget_->setAttribute(Qt::WA_QuitOnClose, false);
    applyFlags();
    applyGeometry();
    registry().push_back(this);
}

Window::~Window() {
    // Leaves the registry first, so that FromWidget, All and Front no longer return this window
    // while its parts are taken down.
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    // The bar is shared and may outlive the window, while the listener captures this, so it has to
    // come off.
    if (menuBar_ && menuListener_)
        menuBar_->RemoveChangeListener(menuListener_);
    endModal();
    widget_->detach();
    dropFilter_.reset();
    // Controls go first (each disconnects and deletes its own widget).
    while (!controls_.empty())
        controls_.pop_back();
    widget_.reset();
}

// --- Controls ------------------------------------------------------------------

void Window::adopt(std::unique_ptr<Control> control, const std::string &name, int index) {
    Control *c = control.get();
    controls_.push_back(std::move(control));
    c->attach(this, name, index);
    // A control added to an open window gets its Open event here; one added earlier gets it from
    // EnsureOpen.
    if (opened_)
        Guard(c->Where("Open"), [c] { c->Event_Open(); });
}

Control *Window::Find(const std::string &name, int index) const {
    for (const auto &c : controls_)
        if (c->Name() == name && c->Index() == index)
            return c.get();
    return nullptr;
}

// Controls with a negative index are left out. The result is in index order whatever order they
// were added in, and equal indexes keep the order of adding.
std::vector<Control *> Window::Elements(const std::string &name) const {
    std::vector<Control *> out;
    for (const auto &c : controls_)
        if (c->Name() == name && c->Index() >= 0)
            out.push_back(c.get());
    std::stable_sort(out.begin(), out.end(), [](Control *a, Control *b) { return a->Index() < b->Index(); });
    return out;
}

Control &Window::ControlAt(int i) const {
    if (i < 0 || i >= ControlCount())
        throw OutOfBoundsException("control index " + std::to_string(i));
    return *controls_[static_cast<std::size_t>(i)];
}

// Climbs the parent chain of each control, so controls nested at any depth are found. A null
// container gives an empty list.
std::vector<Control *> Window::ControlsInside(const Control *container) const {
    std::vector<Control *> out;
    if (!container)
        return out;
    for (const auto &c : controls_) {
        for (Control *p = c->Parent(); p; p = p->Parent())
            if (p == container) {
                out.push_back(c.get());
                break;
            }
    }
    return out;
}

// When the focus is in another window, Qt still remembers which widget here had it last, and that
// one is used. A focus outside the content area, such as in the menu bar, gives null.
Control *Window::Focus() const {
    QWidget *f = QApplication::focusWidget();
    if (!f || f->window() != widget_.get())
        f = widget_->focusWidget();
    if (!f || !content_->isAncestorOf(f))
        return nullptr;
    return detail::ControlOfWidget(f);
}

// --- Properties --------------------------------------------------------------------

void Window::SetTitle(const std::string &title) {
    title_ = title;
    // "[*]" is where Qt shows the modified mark; a "[*]" of the title itself is doubled.
    widget_->setWindowTitle(qstr(title).replace("[*]", "[*][*]") + "[*]");
}

void Window::SetModified(bool on) {
    modified_ = on;
    widget_->setWindowModified(on);
}

// Until the window has been placed by code or by the user, the position is whatever Qt reports.
int Window::Left() const {
    return positioned_ ? left_ : widget_->geometry().x();
}
int Window::Top() const {
    return positioned_ ? top_ : widget_->geometry().y();
}
void Window::SetLeft(int v) {
    SetBounds(v, Top(), width_, height_);
}
void Window::SetTop(int v) {
    SetBounds(Left(), v, width_, height_);
}
void Window::SetWidth(int v) {
    resizeTo(v, height_);
}
void Window::SetHeight(int v) {
    resizeTo(width_, v);
}

void Window::SetBounds(int left, int top, int width, int height) {
    // Worked out before the fields change, because Left() and Top() read them. The size is handled
    // next, so Resized runs before Moved when both changed.
    const bool moved = left != Left() || top != Top();
    positioned_ = true;
    left_ = left;
    top_ = top;
    resizeTo(width, height);
    if (moved)
        Guard(Where("Moved"), [this] { Event_Moved(); });
}

// Centres on the owner, then keeps within the free area of the owner's screen. An owner at left
// 100 and 800 wide, with a window 400 wide, gives 100 + 200 = 300.
void Window::PlaceOver(const Window &owner) {
    int left = owner.Left() + (owner.Width() - width_) / 2;
    int top = owner.Top() + (owner.Height() - height_) / 2;
    if (const QScreen *screen = owner.widget_->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is one less than left plus width, hence the + 1: an area from 0 to 1919
        // and a width of 400 allow at most 1520. The max is applied last, so a window wider than
        // the area keeps its left edge in view.
        left = std::max(area.left(), std::min(left, area.right() + 1 - width_));
        top = std::max(area.top(), std::min(top, area.bottom() + 1 - height_ - menuBarHeight()));
    }
    SetBounds(left, top, width_, height_);
}

void Window::resizeTo(int width, int height) {
    const int dw = width - width_;
    const int dh = height - height_;
    width_ = width;
    height_ = height;
    // Needed even when the size is the same, since SetBounds relies on it to apply a new position.
    applyGeometry();
    if (dw != 0 || dh != 0) {
        // The controls follow their locks before Resized runs, so its handler finds them in their
        // new places.
        sizeChanged(dw, dh);
        Guard(Where("Resized"), [this] { Event_Resized(); });
    }
}

void Window::SetMinWidth(int v) {
    minWidth_ = v;
    applyGeometry();
}
void Window::SetMinHeight(int v) {
    minHeight_ = v;
    applyGeometry();
}
void Window::SetMaxWidth(int v) {
    maxWidth_ = v;
    applyGeometry();
}
void Window::SetMaxHeight(int v) {
    maxHeight_ = v;
    applyGeometry();
}
void Window::SetResizable(bool on) {
    resizable_ = on;
    applyGeometry();
}
void Window::SetFrame(int kind) {
    frame_ = kind;
    applyFlags();
}
void Window::SetCloseButton(bool on) {
    closeButton_ = on;
    applyFlags();
}
void Window::SetMinimizeButton(bool on) {
    minimizeButton_ = on;
    applyFlags();
}
void Window::SetMaximizeButton(bool on) {
    maximizeButton_ = on;
    applyFlags();
}

void Window::SetMouseCursor(MouseCursor cursor) {
    cursor_ = cursor;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
    case MouseCursor::Standard:
        shape = Qt::ArrowCursor;
        break;
    case MouseCursor::FingerPointer:
        shape = Qt::PointingHandCursor;
        break;
    case MouseCursor::IBeam:
        shape = Qt::IBeamCursor;
        break;
    case MouseCursor::Wait:
        shape = Qt::WaitCursor;
        break;
    case MouseCursor::Cross:
        shape = Qt::CrossCursor;
        break;
    }
    widget_->setCursor(shape);
}

int Window::menuBarHeight() const {
    if (!qmenuBar_)
        return 0;
    // The size hint is available before the bar has been laid out.
    return qmenuBar_->sizeHint().height();
}

void Window::placeChildren() {
    const int mbh = menuBarHeight();
    if (qmenuBar_)
        qmenuBar_->setGeometry(0, 0, widget_->width(), mbh);
    content_->setGeometry(0, mbh, std::max(0, width_), std::max(0, height_));
}

// width_ and height_ describe the content, so the bar's height is added for the Qt widget.
// Negative sizes count as 0.
void Window::applyGeometry() {
    const int mbh = menuBarHeight();
    const int w = std::max(0, width_);
    const int h = std::max(0, height_);
    if (resizable_) {
        // A size set by code outside the limits takes effect all the same.
        widget_->setMinimumSize(std::max(0, std::min(minWidth_, w)),
                                std::max(0, std::min(minHeight_, h)) + mbh);
        // The limits are stretched to take in the present size: a maximum of 600 with a width set
        // to 800 is passed on as 800. Otherwise Qt would clamp the widget and it would no longer
        // match width_.
        widget_->setMaximumSize(std::min(QWIDGETSIZE_MAX, std::max(maxWidth_, w)),
                                std::min(QWIDGETSIZE_MAX, std::max(maxHeight_, h) + mbh));
    } else {
        widget_->setFixedSize(w, h + mbh);
    }
    // A window that is not placed yet is just resized, which leaves its position to the window
    // system.
    if (positioned_)
        widget_->setGeometry(left_, top_, w, h + mbh);
    else
        widget_->resize(w, h + mbh);
    placeChildren();
}

void Window::applyFlags() {
    // setWindowFlags hides the widget, so a visible window has to be shown again at the end.
    const bool wasVisible = widget_->isVisible();
    Qt::WindowFlags f;
    switch (frame_) {
    case FrameMovableModal:
    case FrameModal:
    case FrameSheet:
        f = Qt::Dialog;
        break;
    case FrameFloating:
    case FrameGlobalFloating:
        f = Qt::Tool;
        break;
    case FramePlainBox:
    case FrameShadowedBox:
        f = Qt::Dialog | Qt::FramelessWindowHint;
        break;
    default:
        f = Qt::Window;
    }
    // CustomizeWindowHint drops Qt's default title bar buttons, so the ones switched on below are
    // what the window asks for.
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton_)
        f |= Qt::WindowCloseButtonHint;
    if (minimizeButton_)
        f |= Qt::WindowMinimizeButtonHint;
    if (maximizeButton_)
        f |= Qt::WindowMaximizeButtonHint;
    widget_->setWindowFlags(f);
    if (wasVisible)
        widget_->show();
}

// Passes a change of size on to the controls by their locks. With dw = 50, a control locked left
// and right grows 50 wider, one locked right alone moves 50 to the right, and one without the
// right lock stays. Top and bottom work the same way with dh.
void Window::sizeChanged(int dw, int dh) {
    for (const auto &c : controls_) {
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if (c->LockRight) {
            if (c->LockLeft)
                w += dw;
            else
                l += dw;
        }
        if (c->LockBottom) {
            if (c->LockTop)
                h += dh;
            else
                t += dh;
        }
        // Controls whose numbers are unchanged are not laid out again.
        if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height()) {
            c->left_ = l;
            c->top_ = t;
            c->width_ = w;
            c->height_ = h;
            c->applyGeometry();
        }
    }
}

void Window::userMoved(int left, int top) {
    if (awaitingPlacement_) {
        // The window system's first placement of a window code never placed.
        awaitingPlacement_ = false;
        // Returning here leaves positioned_ false, so Left() and Top() keep following Qt, and no
        // Moved is raised.
        if (!positioned_)
            return;
    }
    // A report of the position already stored, such as one that code has just set, is no move.
    if (positioned_ && left == left_ && top == top_)
        return;
    positioned_ = true;
    left_ = left;
    top_ = top;
    Guard(Where("Moved"), [this] { Event_Moved(); });
}

// The counterpart of resizeTo for a size that Qt already has: applyGeometry is not needed, but the
// controls still follow their locks and Resized still runs.
void Window::userResized(int width, int height) {
    if (width == width_ && height == height_)
        return;
    const int dw = width - width_;
    const int dh = height - height_;
    width_ = width;
    height_ = height;
    sizeChanged(dw, dh);
    placeChildren();
    Guard(Where("Resized"), [this] { Event_Resized(); });
}

void Window::activated(bool on) {
    if (on) {
        // Done before Activate, so a handler that calls All() finds this window ahead of the
        // others.
        raiseFront();
        Guard(Where("Activate"), [this] { Event_Activate(); });
    } else {
        Guard(Where("Deactivate"), [this] { Event_Deactivate(); });
    }
}

void Window::raiseFront() {
    auto &r = registry();
    auto it = std::find(r.begin(), r.end(), this);
    // Moves this window alone and keeps the order of the rest: raising C in A, B, C gives C, A, B.
    if (it != r.end())
        std::rotate(r.begin(), it, it + 1);
}

// --- Life --------------------------------------------------------------------------------

void Window::EnsureOpen() {
    // Open runs once. opening_ keeps a Show called from a control's Open handler from starting the
    // loop again.
    if (opened_ || opening_)
        return;
    opening_ = true;
    // Controls created by an Open handler open in this loop too.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // Taken by index, because a handler may add controls and the growing vector would
        // invalidate iterators.
        Control *c = controls_[i].get();
        Guard(c->Where("Open"), [c] { c->Event_Open(); });
    }
    // Set before the window's own Open, so a control added by that handler gets its Open event
    // from adopt.
    opened_ = true;
    opening_ = false;
    Guard(Where("Open"), [this] { Event_Open(); });
}

bool Window::Visible() const {
    return !closed_ && widget_->isVisible();
}

void Window::SetVisible(bool on) {
    if (on)
        Show();
    else
        Hide();
}

void Window::Show() {
    if (closed_)
        return;
    EnsureOpen();
    // An Open handler may have closed the window.
    if (closed_)
        return;
    // The window system will choose the position; the flag lets userMoved tell that first
    // placement from a move by the user.
    if (!positioned_ && !widget_->isVisible())
        awaitingPlacement_ = true;
    widget_->show();
    // The offscreen platform (tests) stacks nothing and says so on every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget_->raise();
    widget_->activateWindow();
    raiseFront();
}

void Window::Hide() {
    widget_->hide();
    // Hiding also ends a running ShowModal, so its caller goes on.
    endModal();
}

void Window::endModal() {
    if (modalLoop_)
        modalLoop_->quit();
}

void Window::ShowModal() {
    if (closed_)
        return;
    // With the script on, no event loop runs: the window is shown, the scripted answer drives or
    // closes it, and the call returns with the window no longer visible.
    if (DialogScript::Active()) {
        DialogRequest request;
        request.Kind = DialogKind::ModalWindow;
        request.WindowTitle = title_;
        Show();
        auto answer = DialogScript::Take(request);
        if (answer) {
            if (answer->Drive)
                Guard(Where("modal script"), [&] { answer->Drive(*this); });
            else if (answer->IsCancel)
                Close();
            else
                DialogScript::ReportFailure("answer does not fit modal window \"" + title_ +
                                            "\": it takes DriveWindow(fn) or Cancel()");
            // The driving function has to close or hide the window itself. One left open is
            // reported and then hidden, so the calling code can continue.
            if (Visible()) {
                DialogScript::ReportFailure("modal window \"" + title_ + "\" is still open after its script");
                Hide();
            }
        } else if (Visible()) {
            Hide();
        }
        return;
    }
    // Qt takes up the modality when a window is shown, so it is set before Show.
    widget_->setWindowModality(Qt::ApplicationModal);
    Show();
    // If the window was closed while opening, no loop starts, since nothing would be left to end
    // it.
    if (Visible()) {
        QEventLoop loop;
        modalLoop_ = &loop;
        loop.exec();
        // The loop is a local object, so endModal must not find it after this point.
        modalLoop_ = nullptr;
    }
    widget_->setWindowModality(Qt::NonModal);
}

// Does nothing when called again from the CancelClose or Close handler. A true answer from
// CancelClose keeps the window open. If that handler itself calls CloseWithoutAsking, the window
// is closed by then and the call below returns at once.
void Window::Close() {
    if (closed_ || asking_ || inCloseEvent_)
        return;
    asking_ = true;
    const bool keep = Guard<bool>(Where("CancelClose"), false, [this] { return Event_CancelClose(false); });
    asking_ = false;
    if (!keep)
        CloseWithoutAsking();
}

// The window still counts as open while its Close handler runs; closed_ is set afterwards. The
// Window object and its controls stay until it is destroyed.
void Window::CloseWithoutAsking() {
    if (closed_ || inCloseEvent_)
        return;
    inCloseEvent_ = true;
    Guard(Where("Close"), [this] { Event_Close(); });
    inCloseEvent_ = false;
    closed_ = true;
    widget_->hide();
    endModal();
}

// --- Menus ----------------------------------------------------------------------------------

void Window::SetMenuBar(std::shared_ptr<MenuItem> bar) {
    // The listener comes off the old bar before the pointer is replaced. A null bar is allowed and
    // removes the menu bar; 0 stands for no listener.
    if (menuBar_ && menuListener_)
        menuBar_->RemoveChangeListener(menuListener_);
    menuListener_ = 0;
    menuBar_ = std::move(bar);
    if (menuBar_)
        menuListener_ = menuBar_->AddChangeListener([this] { rebuildMenuBar(); });
    rebuildMenuBar();
    // Gaining or losing a bar changes the widget's outer height but not the content's.
    applyGeometry();
}

namespace {
// Walks the menu tree depth first and lists the items that have a key combination, leaving out
// submenus and separators themselves. The first combination is kept as a number, so rebuildMenuBar
// can compare two lists directly.
void collectShortcuts(MenuItem &item, std::vector<std::pair<MenuItem *, int>> &out) {
    for (int i = 0; i < item.Count(); ++i) {
        MenuItem *c = item.Item(i);
        if (!c->IsMenu() && !c->IsSeparator() && !ShortcutKeySequence(c->KeyboardShortcut()).isEmpty())
            out.emplace_back(c, ShortcutKeySequence(c->KeyboardShortcut())[0].toCombined());
        collectShortcuts(*c, out);
    }
}
} // namespace

void Window::rebuildMenuBar() {
    if (!menuBar_) {
        // All that was derived from the old bar goes, so the lists are empty when another bar is
        // compared with them.
        for (QAction *a : shortcutActions_)
            delete a;
        shortcutActions_.clear();
        shortcutKeys_.clear();
        barActions_.clear();
        delete qmenuBar_;
        qmenuBar_ = nullptr;
        return;
    }
    if (!qmenuBar_)
        qmenuBar_ = new QMenuBar(widget_.get());
    // Rebuild only what changed: a submenu rebuilt while its menu is open must
    // not disturb the bar.
    std::vector<QAction *> wanted;
    for (int i = 0; i < menuBar_->Count(); ++i)
        wanted.push_back(menuBar_->Item(i)->Action());
    if (wanted != barActions_) {
        qmenuBar_->clear();
        for (QAction *a : wanted)
            qmenuBar_->addAction(a);
        barActions_ = wanted;
        qmenuBar_->setVisible(true);
    }
    std::vector<std::pair<MenuItem *, int>> keys;
    collectShortcuts(*menuBar_, keys);
    // Changed keys or items, or a new order, replace the whole set of shortcut actions; an equal
    // list keeps them.
    if (keys != shortcutKeys_) {
        for (QAction *a : shortcutActions_)
            delete a;
        shortcutActions_.clear();
        for (const auto &[item, combined] : keys) {
            auto *a = new QAction(widget_.get());
            a->setShortcut(QKeySequence(QKeyCombination::fromCombined(combined)));
            a->setShortcutContext(Qt::WindowShortcut);
            // Held weakly, so the action does not keep an item alive that has left the menu.
            std::weak_ptr<MenuItem> weak = item->weak_from_this();
            QObject::connect(a, &QAction::triggered, a, [this, weak] {
                auto it = weak.lock();
                if (!it)
                    return;
                // A shortcut opens no menu, so the items are updated here before the dispatch. The
                // locked pointer keeps the item alive while its handler runs, even if that handler
                // changes the menu.
                UpdateMenuItems(*it->Root(), this);
                it->Dispatch(this);
            });
            widget_->addAction(a);
            shortcutActions_.push_back(a);
        }
        shortcutKeys_ = keys;
    }
}

void Window::AddMenuHandler(const std::string &itemName, std::function<bool()> handler) {
    menuHandlers_.Add(itemName, std::move(handler));
}

bool Window::HasMenuHandler(const std::string &itemName) const {
    return menuHandlers_.Has(itemName);
}

// False means that no handler is bound here. The fallback given to Guard is true, so an item whose
// handler fails still counts as handled.
bool Window::HandleMenu(const std::string &itemName) {
    auto handler = menuHandlers_.Find(itemName);
    if (!handler)
        return false;
    return Guard<bool>(Where(itemName.c_str()), true, handler);
}

// A text without a key combination throws before an action is made. These actions are not in
// shortcutActions_, so rebuilding the menu bar leaves them in place.
void Window::AddShortcut(const std::string &shortcut, std::function<void()> action) {
    const QKeySequence keys = ShortcutKeySequence(shortcut);
    if (keys.isEmpty())
        throw TypeMismatchException("no key combination: " + shortcut);
    auto *a = new QAction(widget_.get()); // goes with the window's widget
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(a, &QAction::triggered, a, [this, shortcut, action = std::move(action)] {
        Guard(Where(shortcut.c_str()), action);
    });
    widget_->addAction(a);
}

// --- Drops ----------------------------------------------------------------------------------

void Window::ensureDropFilter() {
    // One filter serves text and files, so it is installed once however many kinds are accepted.
    if (!dropFilter_) {
        dropFilter_ = std::make_unique<detail::DropFilter>(this);
        content_->installEventFilter(dropFilter_.get());
    }
    content_->setAcceptDrops(true);
}

void Window::AcceptTextDrop() {
    acceptText_ = true;
    ensureDropFilter();
}

void Window::AcceptFileDrop(const FileType &type) {
    // Types add up over several calls; none replaces an earlier one.
    fileTypes_.push_back(type);
    ensureDropFilter();
}

bool Window::AcceptsDrop(const QMimeData &data) const {
    if (!acceptText_ && fileTypes_.empty())
        return false;
    return detail::DropMatches(data, acceptText_, fileTypes_);
}

void Window::DeliverDrop(const QMimeData &data, int action) {
    // The item is local to this call, so a handler must copy what it wants to keep.
    DragItem item = DragItem::FromMimeData(data);
    Guard(Where("DropObject"), [&] { Event_DropObject(item, action); });
}

// --- Events ---------------------------------------------------------------------------------

void Window::Event_Open() {
    if (OnOpen)
        OnOpen();
}
bool Window::Event_CancelClose(bool appQuitting) {
    // Without a handler the answer is false, which lets the window close.
    return OnCancelClose ? OnCancelClose(appQuitting) : false;
}
void Window::Event_Close() {
    if (OnClose)
        OnClose();
}
void Window::Event_Moved() {
    if (OnMoved)
        OnMoved();
}
void Window::Event_Resized() {
    if (OnResized)
        OnResized();
}
void Window::Event_Activate() {
    if (OnActivate)
        OnActivate();
}
void Window::Event_Deactivate() {
    if (OnDeactivate)
        OnDeactivate();
}
void Window::Event_EnableMenuItems() {
    if (OnEnableMenuItems)
        OnEnableMenuItems();
}
void Window::Event_DropObject(DragItem &item, int action) {
    if (OnDropObject)
        OnDropObject(item, action);
}
bool Window::Event_MouseDown(int x, int y) {
    // Without a handler the click counts as not handled, and ContentWidget passes it on to Qt.
    return OnMouseDown ? OnMouseDown(x, y) : false;
}

// --- Qt side ------------------------------------------------------------------------------------

QWidget *Window::Widget() const {
    return widget_.get();
}
QWidget *Window::Content() const {
    return content_;
}

// Takes a widget at any depth, since window() climbs to the top-level one. Null, or a widget in
// none of these windows, gives null.
Window *Window::FromWidget(const QWidget *w) {
    if (!w)
        return nullptr;
    const QWidget *top = w->window();
    for (Window *win : registry())
        if (win->widget_.get() == top)
            return win;
    return nullptr;
}

// Listed front to back. Closed windows stay in the registry until they are destroyed, so they are
// skipped here.
std::vector<Window *> Window::All() {
    std::vector<Window *> out;
    for (Window *w : registry())
        if (!w->closed_)
            out.push_back(w);
    return out;
}

// Tries the active window, then the frontmost visible one, then the first that is open but not
// shown. The result is null when no window is open.
Window *Window::Front() {
    if (Window *active = FromWidget(QApplication::activeWindow()); active && !active->closed_)
        return active;
    Window *firstOpen = nullptr;
    for (Window *w : registry()) {
        if (w->closed_)
            continue;
        if (w->Visible())
            return w;
        if (!firstOpen)
            firstOpen = w;
    }
    return firstOpen;
}

// Builds the name passed to Guard: a window titled "Log" gives "Log.Close", an untitled one
// "Window.Close".
std::string Window::Where(const char *event) const {
    return (title_.empty() ? std::string("Window") : title_) + "." + event;
}

} // namespace fw
