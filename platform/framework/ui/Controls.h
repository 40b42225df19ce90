#pragma once
// The framework's simple controls over Qt widgets: labels, group boxes,
// buttons, check boxes, radio buttons, progress bars, separators, disclosure
// triangles, scroll bars, ovals and timers.
//
// Value changes raise their events the framework's way: a check box's Action,
// a radio button's Action, a disclosure triangle's Action and a scroll bar's
// ValueChanged run when the value changes, whether the user or code changed it,
// and not when code sets the value it already has.
#include "platform/framework/Timer.h"
#include "platform/framework/ui/Control.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fw {

class StaticText : public Control {
public:
    static constexpr int AlignDefault = 0;
    static constexpr int AlignLeft = 1;
    static constexpr int AlignCenter = 2;
    static constexpr int AlignRight = 3;

    StaticText();
    std::string Kind() const override { return "StaticText"; }
    // The text exactly as set (line ends included); shown as plain text.
    const std::string &Text() const { return text_; }
    void SetText(const std::string &text);
    int TextAlign() const { return align_; }
    void SetTextAlign(int align);
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool on);
    std::string StateText() const override;

private:
    std::string text_;
    int align_ = AlignDefault;
    bool multiline_ = false;
};

class GroupBox : public Control {
public:
    GroupBox();
    std::string Kind() const override { return "GroupBox"; }
    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    std::string StateText() const override;

private:
    std::string caption_;
};

class PushButton : public Control {
public:
    PushButton();
    std::string Kind() const override { return "PushButton"; }
    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    // Marks the default and the cancel button (shown as such; no key is bound
    // to them: a window that answers Return or Escape does so in its KeyDown).
    bool Default() const { return default_; }
    void SetDefault(bool on);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    // What a click does: the Action event, when the button is enabled.
    void Push();

    std::function<void()> OnAction;
    virtual void Event_Action();
    std::string StateText() const override;

private:
    std::string caption_;
    bool default_ = false;
    bool cancel_ = false;
};

class BevelButton : public PushButton {
public:
    std::string Kind() const override { return "BevelButton"; }
};

class CheckBox : public Control {
public:
    CheckBox();
    std::string Kind() const override { return "CheckBox"; }
    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    bool Value() const { return value_; }
    // Raises Action when the value changes.
    void SetValue(bool on);

    std::function<void()> OnAction;
    virtual void Event_Action();
    std::string StateText() const override;

private:
    std::string caption_;
    bool value_ = false;
};

// Radio buttons in the same container (group box, or the window itself) are
// mutually exclusive; a click selects, never deselects.
class RadioButton : public Control {
public:
    RadioButton();
    std::string Kind() const override { return "RadioButton"; }
    const std::string &Caption() const { return caption_; }
    void SetCaption(const std::string &caption);
    bool Value() const { return value_; }
    // True deselects the others of the group and raises Action when the
    // button was not selected; false only deselects this one.
    void SetValue(bool on);

    std::function<void()> OnAction;
    virtual void Event_Action();
    std::string StateText() const override;

private:
    void select(bool raiseAction);
    std::string caption_;
    bool value_ = false;
};

// Value and Maximum are 32-bit integers; Maximum 0 shows an indeterminate bar.
class ProgressBar : public Control {
public:
    ProgressBar();
    std::string Kind() const override { return "ProgressBar"; }
    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t v);
    std::int32_t Maximum() const { return maximum_; }
    void SetMaximum(std::int32_t m);
    bool Indeterminate() const { return maximum_ == 0; }
    std::string StateText() const override;

private:
    void apply();
    std::int32_t value_ = 0;
    std::int32_t maximum_ = 100;
};

// A line, horizontal when wider than high.
class Separator : public Control {
public:
    Separator();
    std::string Kind() const override { return "Separator"; }

protected:
    void geometryChanged() override;
};

class DisclosureTriangle : public Control {
public:
    DisclosureTriangle();
    std::string Kind() const override { return "DisclosureTriangle"; }
    // True: disclosed (pointing down).
    bool Value() const { return value_; }
    // Raises Action when the value changes.
    void SetValue(bool on);

    std::function<void()> OnAction;
    virtual void Event_Action();
    std::string StateText() const override;

private:
    void apply();
    bool value_ = false;
};

// Vertical when higher than wide.
class ScrollBar : public Control {
public:
    ScrollBar();
    std::string Kind() const override { return "ScrollBar"; }
    int Minimum() const;
    void SetMinimum(int v);
    int Maximum() const;
    void SetMaximum(int v);
    int Value() const;
    void SetValue(int v);
    int LineStep() const;
    void SetLineStep(int v);
    int PageStep() const;
    void SetPageStep(int v);
    bool LiveScroll() const;
    void SetLiveScroll(bool on);

    std::function<void()> OnValueChanged;
    virtual void Event_ValueChanged();
    std::string StateText() const override;

protected:
    void geometryChanged() override;
};

// A filled ellipse with a border (a round button when its MouseDown is handled).
class Oval : public Control {
public:
    Oval();
    std::string Kind() const override { return "Oval"; }
    std::uint32_t FillColor() const { return fill_; }
    void SetFillColor(std::uint32_t rgb);
    std::uint32_t BorderColor() const { return border_; }
    void SetBorderColor(std::uint32_t rgb);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    std::string StateText() const override;

private:
    std::uint32_t fill_ = 0xFFFFFF;
    std::uint32_t border_ = 0x000000;
    int borderWidth_ = 1;
};

// A timer as a control of its window: off at creation unless set, its Action
// raised (guarded) on the window's event loop.
class TimerControl : public Control {
public:
    TimerControl();
    std::string Kind() const override { return "Timer"; }
    int Mode() const { return timer_.Mode(); }
    void SetMode(int mode) { timer_.SetMode(mode); }
    int Period() const { return timer_.Period(); }
    void SetPeriod(int ms) { timer_.SetPeriod(ms); }
    void Reset() { timer_.Reset(); }
    // Runs the Action now, leaving the mode as it is (for tests).
    void Fire();

    std::function<void()> OnAction;
    virtual void Event_Action();
    std::string StateText() const override;

private:
    fw::Timer timer_;
};

} // namespace fw
