#pragma once
// The framework's edit field: one line (QLineEdit) or several (QPlainTextEdit),
// chosen when it is created.
//
// Text comes back exactly as code set it: line ends (CR, LF, CRLF) are kept,
// only the display shows them as line breaks. When the user edits the text,
// each line break becomes the line end that the text last set by code used
// (LF when it had none). Setting Text from code always raises TextChange, as
// does every edit by the user.
//
// A focused field handles the Edit menu's items itself (EditUndo, EditCut,
// EditCopy, EditPaste, EditClear, EditSelectAll).
#include "platform/framework/ui/Control.h"

#include <functional>
#include <string>

class QLineEdit;
class QString;
class QPlainTextEdit;

namespace fw {

class EditField : public Control {
public:
    explicit EditField(bool multiLine = false);
    ~EditField() override;
    std::string Kind() const override { return "EditField"; }

    bool MultiLine() const { return multiLine_; }
    const std::string &Text() const { return text_; }
    void SetText(const std::string &text);
    // Adds text at the end (TextChange as for SetText).
    void AppendText(const std::string &text);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    // Typed characters hidden (one-line fields).
    bool Password() const { return password_; }
    void SetPassword(bool on);
    // Maximum number of characters the user may type; 0 for no limit (one-line fields).
    int LimitText() const { return limitText_; }
    void SetLimitText(int n);
    // Whether Tab is typed into the field (multi-line) instead of moving the focus.
    bool AcceptTabs() const { return acceptTabs_; }
    void SetAcceptTabs(bool on);
    // Scroll bars of a multi-line field; with the horizontal one lines do not wrap.
    void SetScrollbars(bool horizontal, bool vertical);
    // 0 default/left, 1 left, 2 centre, 3 right.
    int TextAlign() const { return align_; }
    void SetTextAlign(int align);

    // Selection, in characters of the shown text.
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    std::string SelText() const;
    void SetSelText(const std::string &text);
    virtual void SelectAll();

    // The first line shown (multi-line fields); setting beyond the end shows
    // the last line. One-line fields answer 0.
    int ScrollPosition() const;
    void SetScrollPosition(int line);

    bool BuiltinMenuEnabled(const std::string &itemName) const override;
    bool BuiltinMenuAction(const std::string &itemName) override;

    std::function<void()> OnTextChange;
    virtual void Event_TextChange();
    std::string StateText() const override;

protected:
    std::vector<QWidget *> eventWidgets() const override;

private:
    void showText();
    void userEdited();
    void rememberLineEnd();
    QString shownText() const;

    bool multiLine_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *area_ = nullptr;
    std::string text_;
    std::string lineEnd_ = "\n";
    bool settingText_ = false;
    bool readOnly_ = false;
    bool password_ = false;
    int limitText_ = 0;
    bool acceptTabs_ = false;
    int align_ = 0;
};

} // namespace fw
