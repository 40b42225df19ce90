/*
 * Wraps Qt widgets as framework controls and keeps the framework-side state in step with what the
 * widget shows. The constructors, the timer's apart, create a widget and hand it to setWidget;
 * later methods static_cast Widget() back to that same type, so the two must match. For the
 * two-state controls value_ is the authority: a user's change arrives through the widget's toggled
 * signal, a change from code goes through SetValue with the widget's signals blocked, so either
 * route raises Action once. value_ is stored before the event runs, so a handler reads the new
 * state. The scroll bar instead keeps no copy and lets Qt hold its numbers and report changes.
 */
#include "platform/framework/ui/Controls.h"

#include "platform/framework/ui/QtText.h"
#include "platform/framework/ui/Window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace fw {

namespace {

// Splits 0xRRGGBB into channels: 0xFF8000 gives 255, 128, 0. Bits above the low 24 are ignored.
QColor rgbColor(std::uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// Needed because RadioButton turns Qt's auto-exclusive mode off, and without that mode the stock
// button would uncheck itself on a second click.
class RadioWidget : public QRadioButton {
public:
    // A click selects; it never deselects a selected button.
    void nextCheckState() override {
        if (!isChecked())
            setChecked(true);
    }
};

// Reads colours and border width from its owner at each paint, so the Oval setters only store a
// value and ask for a repaint. The pointer is not owned.
class OvalWidget : public QWidget {
public:
    explicit OvalWidget(const Oval *owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int bw = std::max(0, owner_->BorderWidth());
        // A Qt pen of width 0 still draws a one-pixel line, so no border needs NoPen. A negative
        // width has already been raised to 0.
        p.setPen(bw > 0 ? QPen(rgbColor(owner_->BorderColor()), bw) : QPen(Qt::NoPen));
        p.setBrush(rgbColor(owner_->FillColor()));
        // Qt centres the pen on the outline, so half the border would fall outside the widget. At
        // width 20 with a border of 3, the ellipse runs from 1.5 to 18.5 and its stroke from 0 to
        // 20.
        const double inset = bw / 2.0;
        p.drawEllipse(QRectF(inset, inset, width() - bw, height() - bw));
    }

private:
    const Oval *owner_;
};

} // namespace

// --- StaticText ---------------------------------------------------------------------

StaticText::StaticText() {
    auto *label = new QLabel;
    // Keeps Qt from guessing the format and rendering text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(label);
}

void StaticText::SetText(const std::string &text) {
    // The caller's text is kept unchanged for Text(); only the label gets the converted lines.
    text_ = text;
    static_cast<QLabel *>(Widget())->setText(displayLines(text));
}

void StaticText::SetTextAlign(int align) {
    align_ = align;
    // AlignDefault, AlignLeft and unknown values end up left-aligned.
    Qt::Alignment a = Qt::AlignLeft;
    if (align == AlignCenter)
        a = Qt::AlignHCenter;
    else if (align == AlignRight)
        a = Qt::AlignRight;
    // setAlignment replaces both directions, so top has to be given again or the text would lose
    // its vertical position.
    static_cast<QLabel *>(Widget())->setAlignment(a | Qt::AlignTop);
}

void StaticText::SetMultiline(bool on) {
    multiline_ = on;
    static_cast<QLabel *>(Widget())->setWordWrap(on);
}

std::string StaticText::StateText() const {
    return "text=" + QuoteForListing(text_);
}

// --- GroupBox ------------------------------------------------------------------------------

GroupBox::GroupBox() {
    setWidget(new QGroupBox);
}

void GroupBox::SetCaption(const std::string &caption) {
    caption_ = caption;
    static_cast<QGroupBox *>(Widget())->setTitle(qstr(caption));
}

std::string GroupBox::StateText() const {
    return "caption=" + QuoteForListing(caption_);
}

// --- PushButton ---------------------------------------------------------------------------

PushButton::PushButton() {
    auto *button = new QPushButton;
    // Otherwise a button inside a QDialog could become the default just by taking focus,
    // regardless of SetDefault.
    button->setAutoDefault(false);
    setWidget(button);
    QObject::connect(button, &QPushButton::clicked, context(),
                     [this] { raise("Action", [this] { Event_Action(); }); });
}

void PushButton::SetCaption(const std::string &caption) {
    caption_ = caption;
    static_cast<QPushButton *>(Widget())->setText(qstr(caption));
}

void PushButton::SetDefault(bool on) {
    default_ = on;
    static_cast<QPushButton *>(Widget())->setDefault(on);
}

// Raises Action directly instead of clicking the widget, so Qt's clicked signal is not emitted and
// the event runs once.
void PushButton::Push() {
    if (Enabled())
        raise("Action", [this] { Event_Action(); });
}

void PushButton::Event_Action() {
    if (OnAction)
        OnAction();
}

std::string PushButton::StateText() const {
    return "caption=" + QuoteForListing(caption_);
}

// --- CheckBox -----------------------------------------------------------------------------

CheckBox::CheckBox() {
    auto *box = new QCheckBox;
    setWidget(box);
    QObject::connect(box, &QCheckBox::toggled, context(), [this](bool on) {
        if (on == value_)
            return;
        value_ = on;
        raise("Action", [this] { Event_Action(); });
    });
}

void CheckBox::SetCaption(const std::string &caption) {
    caption_ = caption;
    static_cast<QCheckBox *>(Widget())->setText(qstr(caption));
}

void CheckBox::SetValue(bool on) {
    if (on == value_)
        return;
    value_ = on;
    {
        // The block ends with this scope, before Action is raised, so the widget's signals work
        // normally again while the handler runs.
        const QSignalBlocker block(Widget());
        static_cast<QCheckBox *>(Widget())->setChecked(on);
    }
    raise("Action", [this] { Event_Action(); });
}

void CheckBox::Event_Action() {
    if (OnAction)
        OnAction();
}

std::string CheckBox::StateText() const {
    return "caption=" + QuoteForListing(caption_) + " value=" + (value_ ? "1" : "0");
}

// --- RadioButton ----------------------------------------------------------------------------

RadioButton::RadioButton() {
    auto *button = new RadioWidget;
    // Qt would group buttons by their parent widget; here the group is decided by Parent() in
    // select(), so Qt's own grouping must stay out of it.
    button->setAutoExclusive(false);
    setWidget(button);
    QObject::connect(button, &QRadioButton::toggled, context(), [this](bool on) {
        if (on && !value_)
            select(true);
    });
}

void RadioButton::SetCaption(const std::string &caption) {
    caption_ = caption;
    static_cast<QRadioButton *>(Widget())->setText(qstr(caption));
}

// Clears the selected buttons of the same window and container, then selects this one, and only
// then raises Action, so the handler sees the finished group. With A selected, a click on B sets
// A's value_ to false and unchecks it silently, then raises Action for B alone. Before the control
// has a window there are no siblings to search, and just this button changes.
void RadioButton::select(bool raiseAction) {
    if (fw::Window *w = ParentWindow()) {
        for (int i = 0; i < w->ControlCount(); ++i) {
            auto *other = dynamic_cast<RadioButton *>(&w->ControlAt(i));
            // The cast gives null for controls of other kinds. Two null parents compare equal,
            // which makes the buttons at window level one group.
            if (!other || other == this || other->Parent() != Parent() || !other->value_)
                continue;
            other->value_ = false;
            const QSignalBlocker block(other->Widget());
            static_cast<QRadioButton *>(other->Widget())->setChecked(false);
        }
    }
    value_ = true;
    {
        const QSignalBlocker block(Widget());
        static_cast<QRadioButton *>(Widget())->setChecked(true);
    }
    if (raiseAction)
        raise("Action", [this] { Event_Action(); });
}

void RadioButton::SetValue(bool on) {
    if (on) {
        if (!value_)
            select(true);
        return;
    }
    // Deselecting raises no Action and picks no replacement, so the group may be left with nothing
    // selected.
    value_ = false;
    const QSignalBlocker block(Widget());
    static_cast<QRadioButton *>(Widget())->setChecked(false);
}

void RadioButton::Event_Action() {
    if (OnAction)
        OnAction();
}

std::string RadioButton::StateText() const {
    return "caption=" + QuoteForListing(caption_) + " value=" + (value_ ? "1" : "0");
}

// --- ProgressBar ------------------------------------------------------------------------------

ProgressBar::ProgressBar() {
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    setWidget(bar);
    apply();
}

void ProgressBar::SetValue(std::int32_t v) {
    value_ = v;
    apply();
}

void ProgressBar::SetMaximum(std::int32_t m) {
    maximum_ = m;
    apply();
}

// value_ is stored unclamped and limited only for display: with value 150 and maximum 100 the bar
// shows 100, and raising the maximum to 200 then shows 150. The range goes first because
// QProgressBar ignores a value outside its current range. The early return also guarantees
// std::clamp a lower bound no greater than its upper one.
void ProgressBar::apply() {
    auto *bar = static_cast<QProgressBar *>(Widget());
    if (maximum_ <= 0) {
        bar->setRange(0, 0); // indeterminate
        return;
    }
    bar->setRange(0, maximum_);
    bar->setValue(std::clamp(value_, 0, maximum_));
}

std::string ProgressBar::StateText() const {
    return "value=" + std::to_string(value_) + " maximum=" + std::to_string(maximum_);
}

// --- Separator --------------------------------------------------------------------------------

Separator::Separator() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    setWidget(line);
}

void Separator::geometryChanged() {
    // A square counts as horizontal; 2 wide by 40 high gives a vertical line.
    if (auto *line = static_cast<QFrame *>(Widget()))
        line->setFrameShape(Height() > Width() ? QFrame::VLine : QFrame::HLine);
}

// --- DisclosureTriangle ----------------------------------------------------------------------

DisclosureTriangle::DisclosureTriangle() {
    auto *button = new QToolButton;
    button->setCheckable(true);
    button->setAutoRaise(true);
    setWidget(button);
    apply();
    QObject::connect(button, &QToolButton::toggled, context(), [this](bool on) {
        if (on == value_)
            return;
        value_ = on;
        apply();
        raise("Action", [this] { Event_Action(); });
    });
}

// Brings the checked state and the arrow in line with value_, so callers set value_ first. Signals
// are blocked because setChecked would otherwise emit toggled; the callers raise Action
// themselves.
void DisclosureTriangle::apply() {
    auto *button = static_cast<QToolButton *>(Widget());
    const QSignalBlocker block(button);
    button->setChecked(value_);
    button->setArrowType(value_ ? Qt::DownArrow : Qt::RightArrow);
}

void DisclosureTriangle::SetValue(bool on) {
    if (on == value_)
        return;
    value_ = on;
    apply();
    raise("Action", [this] { Event_Action(); });
}

void DisclosureTriangle::Event_Action() {
    if (OnAction)
        OnAction();
}

std::string DisclosureTriangle::StateText() const {
    return std::string("value=") + (value_ ? "1" : "0");
}

// --- ScrollBar ----------------------------------------------------------------------------------

ScrollBar::ScrollBar() {
    auto *bar = new QScrollBar(Qt::Vertical);
    // With this empty range a new bar holds its value at 0: SetValue(50) has no effect and raises
    // nothing until SetMaximum has made room.
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    bar->setPageStep(20);
    setWidget(bar);
    QObject::connect(bar, &QScrollBar::valueChanged, context(),
                     [this](int) { raise("ValueChanged", [this] { Event_ValueChanged(); }); });
}

namespace {
// The cast is unchecked, so pass only a ScrollBar whose widget has been set.
QScrollBar *sb(const Control *c) {
    return static_cast<QScrollBar *>(c->Widget());
}
} // namespace

int ScrollBar::Minimum() const {
    return sb(this)->minimum();
}
// Qt raises the maximum too if v exceeds it, and moves a value that falls below v, which raises
// ValueChanged.
void ScrollBar::SetMinimum(int v) {
    sb(this)->setMinimum(v);
}
int ScrollBar::Maximum() const {
    return sb(this)->maximum();
}
// Lowering the maximum can change the value: at value 80, SetMaximum(50) moves it to 50 and raises
// ValueChanged. A maximum below the minimum pulls the minimum down with it.
void ScrollBar::SetMaximum(int v) {
    sb(this)->setMaximum(v);
}
int ScrollBar::Value() const {
    return sb(this)->value();
}
void ScrollBar::SetValue(int v) {
    sb(this)->setValue(v);
}
int ScrollBar::LineStep() const {
    return sb(this)->singleStep();
}
void ScrollBar::SetLineStep(int v) {
    sb(this)->setSingleStep(v);
}
int ScrollBar::PageStep() const {
    return sb(this)->pageStep();
}
void ScrollBar::SetPageStep(int v) {
    sb(this)->setPageStep(v);
}
bool ScrollBar::LiveScroll() const {
    return sb(this)->hasTracking();
}
// When off, dragging the slider changes the value, and so raises ValueChanged, only on release.
void ScrollBar::SetLiveScroll(bool on) {
    sb(this)->setTracking(on);
}

void ScrollBar::Event_ValueChanged() {
    if (OnValueChanged)
        OnValueChanged();
}

void ScrollBar::geometryChanged() {
    if (Widget())
        sb(this)->setOrientation(Height() > Width() ? Qt::Vertical : Qt::Horizontal);
}

std::string ScrollBar::StateText() const {
    return "value=" + std::to_string(Value()) + " minimum=" + std::to_string(Minimum()) +
           " maximum=" + std::to_string(Maximum());
}

// --- Oval --------------------------------------------------------------------------------------------

Oval::Oval() {
    setWidget(new OvalWidget(this));
}

void Oval::SetFillColor(std::uint32_t rgb) {
    fill_ = rgb;
    Refresh();
}
void Oval::SetBorderColor(std::uint32_t rgb) {
    border_ = rgb;
    Refresh();
}
void Oval::SetBorderWidth(int w) {
    borderWidth_ = w;
    Refresh();
}

std::string Oval::StateText() const {
    char buf[32];
    // Padded to six hex digits, so 0x00FF00 prints as fill=00FF00. The mask caps the digits at
    // six, which keeps the text well within buf.
    std::snprintf(buf, sizeof buf, "fill=%06X", static_cast<unsigned>(fill_ & 0xFFFFFF));
    return buf;
}

// --- TimerControl -------------------------------------------------------------------------------------

TimerControl::TimerControl() {
    // No setWidget call here: Widget() stays null, so code that handles controls in general must
    // check it.
    timer_.SetAction([this] { raise("Action", [this] { Event_Action(); }); });
}

// Takes the same guarded route as a real tick but leaves timer_ untouched, so a pending tick is
// neither cancelled nor restarted.
void TimerControl::Fire() {
    raise("Action", [this] { Event_Action(); });
}

void TimerControl::Event_Action() {
    if (OnAction)
        OnAction();
}

std::string TimerControl::StateText() const {
    return "mode=" + std::to_string(Mode()) + " period=" + std::to_string(Period());
}

} // namespace fw
