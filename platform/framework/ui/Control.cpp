/*
 * Keeps a control's state in its own fields and copies it to a Qt widget whenever there is one, so
 * properties can be set before the widget exists or joins a window. attach puts the widget into
 * the window's content and applies the stored state. From then on the filter object hands the
 * widget's mouse, hover and drop events to filterEvent, which turns them into Event_ calls that
 * run the matching On handlers. Drops the control does not take are offered to its window if they
 * hold files.
 */
#include "platform/framework/ui/Control.h"

#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace fw {

namespace detail {

// Watches the control's widgets: mouse, hover and drop events; also the
// context of the control's signal connections.
class ControlFilter : public QObject {
public:
    explicit ControlFilter(Control *owner) : owner_(owner) {}
    bool eventFilter(QObject *watched, QEvent *event) override { return owner_->filterEvent(watched, event); }

private:
    // Not owned: the control owns this filter and destroys it in its destructor.
    Control *owner_;
};

// The control a widget belongs to (walking up to the first widget that names one).
Control *ControlOfWidget(const QWidget *w) {
    // The search ends at the first window, which is itself still looked at, so a dialog's widget
    // never resolves to a control in the parent window behind it.
    while (w) {
        const QVariant v = w->property("fwControl");
        if (v.isValid())
            return reinterpret_cast<Control *>(v.value<quintptr>());
        if (w->isWindow())
            break;
        w = w->parentWidget();
    }
    return nullptr;
}

QString helpTagHtml(const std::string &tag) {
    QString text = QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()));
    // Pairs go first; replacing lone returns first would turn one "\r\n" into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    // Rich text always, so that "<number>" and the like are shown as written.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace detail

Control::Control() : filter_(std::make_unique<detail::ControlFilter>(this)) {}

Control::~Control() {
    // Null when Qt has already deleted the widget along with its parent, and then the delete does
    // nothing.
    QWidget *w = widget_;
    filter_.reset(); // disconnects every handler before the widget goes
    delete w;
}

QObject *Control::context() const {
    return filter_.get();
}

void Control::setWidget(QWidget *widget) {
    widget_ = widget;
    if (!widget_)
        return;
    // The back pointer ControlOfWidget reads to get from a widget to its control.
    widget_->setProperty("fwControl", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    // A parent widget deletes its children, so the pointer is cleared here to keep later calls
    // from using a dead widget.
    QObject::connect(widget_, &QObject::destroyed, filter_.get(), [this] { widget_ = nullptr; });
}

std::vector<QWidget *> Control::eventWidgets() const {
    return {};
}

void Control::attach(fw::Window *window, std::string name, int index) {
    window_ = window;
    name_ = std::move(name);
    index_ = index;
    if (widget_) {
        // setParent hides the widget, so the stored visibility is applied again further down.
        widget_->setParent(window->Content());
        installFilter(widget_);
        for (QWidget *w : eventWidgets())
            installFilter(w);
        applyGeometry();
        applyFont();
        widget_->setEnabled(enabled_);
        widget_->setVisible(visible_);
    }
    attached();
}

void Control::installFilter(QWidget *w) {
    if (!w)
        return;
    // Installing the same filter twice does not double the events, because Qt first removes the
    // earlier entry. The accept-drop methods rely on this when they call here again.
    w->installEventFilter(filter_.get());
    if (acceptText_ || !fileTypes_.empty())
        w->setAcceptDrops(true);
}

void Control::applyGeometry() {
    // Negative sizes are cut to 0 for the widget only; the fields keep the value given.
    // geometryChanged runs even without a widget.
    if (widget_)
        widget_->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
    geometryChanged();
}

void Control::SetLeft(int v) {
    SetBounds(v, top_, width_, height_);
}
void Control::SetTop(int v) {
    SetBounds(left_, v, width_, height_);
}
void Control::SetWidth(int v) {
    SetBounds(left_, top_, v, height_);
}
void Control::SetHeight(int v) {
    SetBounds(left_, top_, width_, v);
}

void Control::SetBounds(int left, int top, int width, int height) {
    const int dx = left - left_;
    const int dy = top - top_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    applyGeometry();
    // Only a move carries inner controls along, not a change of size. Moving left from 20 to 35
    // gives dx 15, so an inner control at 30 goes to 45. Their fields are changed directly, not
    // through SetBounds, so this step does not start again for each of them.
    if ((dx != 0 || dy != 0) && window_) {
        for (Control *inner : window_->ControlsInside(this)) {
            inner->left_ += dx;
            inner->top_ += dy;
            inner->applyGeometry();
        }
    }
}

void Control::SetEnabled(bool on) {
    enabled_ = on;
    if (widget_)
        widget_->setEnabled(on);
}

void Control::SetVisible(bool on) {
    visible_ = on;
    // Without a window the widget has no parent, and showing it would open it as a window of its
    // own; attach applies the stored value later.
    if (widget_ && window_)
        widget_->setVisible(on);
}

void Control::SetHelpTag(const std::string &tag) {
    helpTag_ = tag;
    // An empty tag must give an empty string: wrapped in the paragraph markup it would no longer
    // be empty and would not clear the tip.
    if (widget_)
        widget_->setToolTip(tag.empty() ? QString() : detail::helpTagHtml(tag));
}

void Control::SetTextSize(double points) {
    textSize_ = points;
    applyFont();
}
void Control::SetBold(bool on) {
    bold_ = on;
    applyFont();
}
void Control::SetItalic(bool on) {
    italic_ = on;
    applyFont();
}
void Control::SetUnderline(bool on) {
    underline_ = on;
    applyFont();
}
void Control::SetTextColor(std::uint32_t rgb) {
    textColor_ = rgb;
    // A separate flag, since 0 is a valid color (black) and cannot stand for "not set".
    hasTextColor_ = true;
    applyFont();
}

void Control::applyFont() {
    if (!widget_)
        return;
    // Starts from the application's font for this kind of widget, not the current one, so a text
    // size set back to 0 returns to the default.
    QFont f = QApplication::font(widget_);
    if (textSize_ > 0)
        f.setPointSizeF(textSize_);
    f.setBold(bold_);
    f.setItalic(italic_);
    f.setUnderline(underline_);
    widget_->setFont(f);
    if (hasTextColor_) {
        QPalette p = widget_->palette();
        // The color is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. It goes to
        // three palette roles because labels, text fields and buttons draw their text with
        // different ones.
        const QColor c(static_cast<int>((textColor_ >> 16) & 0xFF),
                       static_cast<int>((textColor_ >> 8) & 0xFF), static_cast<int>(textColor_ & 0xFF));
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        widget_->setPalette(p);
    }
}

void Control::SetFocus() {
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::HasFocus() const {
    if (!widget_)
        return false;
    const QWidget *f = QApplication::focusWidget();
    // Qt reports no focus widget while the program is inactive; the window still remembers which
    // of its widgets has the focus within it.
    if (!f && window_ && window_->Widget())
        f = window_->Widget()->focusWidget();
    // The focus may sit on a widget inside this one, which counts as the control's.
    return f && (f == widget_ || widget_->isAncestorOf(f));
}

void Control::Refresh() {
    if (widget_)
        widget_->update();
}

void Control::AddMenuHandler(const std::string &itemName, std::function<bool()> handler) {
    menuHandlers_.Add(itemName, std::move(handler));
}

bool Control::HasMenuHandler(const std::string &itemName) const {
    return menuHandlers_.Has(itemName);
}

bool Control::HandleMenu(const std::string &itemName) {
    auto handler = menuHandlers_.Find(itemName);
    if (!handler)
        return false;
    return Guard<bool>(Name() + "." + itemName, true, handler);
}

bool Control::BuiltinMenuEnabled(const std::string &) const {
    return false;
}
bool Control::BuiltinMenuAction(const std::string &) {
    return false;
}

void Control::Event_Open() {
    if (OnOpen)
        OnOpen();
}
bool Control::Event_MouseDown(int x, int y) {
    return OnMouseDown ? OnMouseDown(x, y) : false;
}
void Control::Event_MouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter();
}
void Control::Event_MouseExit() {
    if (OnMouseExit)
        OnMouseExit();
}
void Control::Event_EnableMenuItems() {
    if (OnEnableMenuItems)
        OnEnableMenuItems();
}
void Control::Event_DropObject(DragItem &item, int action) {
    if (OnDropObject)
        OnDropObject(item, action);
}

// Names an event's source: title "Main", name "List", index 2 and "MouseDown" give
// "Main.List(2).MouseDown". A negative index is left out, and an unnamed control goes by its kind.
std::string Control::Where(const char *event) const {
    std::string w = name_.empty() ? Kind() : name_;
    if (index_ >= 0)
        w += "(" + std::to_string(index_) + ")";
    if (window_ && !window_->Title().empty())
        w = window_->Title() + "." + w;
    return w + "." + event;
}

std::string Control::StateText() const {
    return {};
}

// Enabled and visible are the normal case and go unmentioned, giving lines such as "Kind name(2)
// state disabled hidden".
std::string Control::Describe() const {
    std::string d = Kind() + " " + name_;
    if (index_ >= 0)
        d += "(" + std::to_string(index_) + ")";
    const std::string state = StateText();
    if (!state.empty())
        d += " " + state;
    if (!enabled_)
        d += " disabled";
    if (!visible_)
        d += " hidden";
    return d;
}

// Works before or after attach: drops are switched on for the widgets there are now, and attach
// does the same for the widgets it finds.
void Control::AcceptTextDrop() {
    acceptText_ = true;
    installFilter(widget_);
    for (QWidget *w : eventWidgets())
        installFilter(w);
}

void Control::AcceptFileDrop(const FileType &type) {
    fileTypes_.push_back(type);
    installFilter(widget_);
    for (QWidget *w : eventWidgets())
        installFilter(w);
}

bool Control::acceptsDrop(const QMimeData &data) const {
    if (!acceptText_ && fileTypes_.empty())
        return false;
    return detail::DropMatches(data, acceptText_, fileTypes_);
}

bool Control::filterEvent(QObject *watched, QEvent *event) {
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !widget_)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // Inner widgets share this filter, so their own enter and leave events are left out of the
        // control's.
        if (w == widget_)
            raise("MouseEnter", [this] { Event_MouseEnter(); });
        return false;
    case QEvent::Leave:
        if (w == widget_)
            raise("MouseExit", [this] { Event_MouseExit(); });
        return false;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        QPoint p = me->position().toPoint();
        // Positions arrive relative to the widget pressed. A press at (3, 4) in an inner widget
        // placed at (10, 5) is reported as (13, 9).
        if (w != widget_ && widget_->isAncestorOf(w))
            p = w->mapTo(widget_, p);
        // A handler that returns true consumes the press, and the widget itself never sees it.
        return raiseFor<bool>("MouseDown", false, [&] { return Event_MouseDown(p.x(), p.y()); });
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Valid for both event types, as QDragEnterEvent derives from QDragMoveEvent.
        auto *de = static_cast<QDragMoveEvent *>(event);
        const QMimeData *data = de->mimeData();
        if (!data)
            return false;
        // The same test as for the drop below, so the pointer promises only what the drop will
        // take.
        if (acceptsDrop(*data) || (window_ && detail::DropHasFiles(*data) && window_->AcceptsDrop(*data))) {
            de->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        const QMimeData *data = de->mimeData();
        if (!data)
            return false;
        // Read before acceptProposedAction, which overwrites the drop action with the proposed
        // one. An action other than copy, move or link stays ActionDefault.
        int action = DragItem::ActionDefault;
        if (de->dropAction() == Qt::CopyAction)
            action = DragItem::ActionCopy;
        else if (de->dropAction() == Qt::MoveAction)
            action = DragItem::ActionMove;
        else if (de->dropAction() == Qt::LinkAction)
            action = DragItem::ActionLink;
        // The control comes first; the window gets only files the control did not accept.
        if (acceptsDrop(*data)) {
            de->acceptProposedAction();
            DragItem item = DragItem::FromMimeData(*data);
            raise("DropObject", [&] { Event_DropObject(item, action); });
            return true;
        }
        if (window_ && detail::DropHasFiles(*data) && window_->AcceptsDrop(*data)) {
            de->acceptProposedAction();
            window_->DeliverDrop(*data, action);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Keeps any text on one line: a"b followed by a line feed becomes "a\"b\n". Backslashes are
// doubled so that a written \n differs from a real line break; other bytes, UTF-8 included, pass
// unchanged.
std::string QuoteForListing(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

} // namespace fw
