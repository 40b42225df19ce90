/*
 * Keeps a text field's content in text_ with its own line ends, while the Qt widget holds a
 * display form. Text set by the program goes from text_ to the widget through showText or an
 * insertion; user edits come back through shownText and userEdited, which restores the line ends.
 * Both directions finish with the TextChange event. The flag settingText_ separates them, and has
 * to be set around changes the program makes to the multi-line widget. Positions are counted in
 * characters outside and in UTF-16 units inside Qt.
 */
#include "platform/framework/ui/EditField.h"

#include "platform/framework/ui/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace fw {

namespace {

// The first line end a text uses; none when it has no line break.
std::string firstLineEnd(const std::string &s) {
    // The first break decides, even in a text with mixed ends: "a\r\nb\nc" gives "\r\n". A
    // carriage return as the last character counts as a lone one.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r')
            return (i + 1 < s.size() && s[i + 1] == '\n') ? "\r\n" : "\r";
        if (s[i] == '\n')
            return "\n";
    }
    return {};
}

// Characters (code points) <-> UTF-16 positions of a Qt text.
int toUnits(const QString &s, int chars) {
    // A surrogate pair is two units but one character. For "a", a character outside the basic
    // plane and "b", 2 characters are 3 units. Counts past the end stop at the text's length, and
    // a negative count gives 0.
    int units = 0;
    for (int c = 0; c < chars && units < s.size(); ++c)
        units += (s[units].isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
    return units;
}
// The inverse of toUnits: 3 units of that same text give 2 characters. A position inside a pair
// counts the whole character.
int toChars(const QString &s, int units) {
    int chars = 0;
    for (int u = 0; u < units && u < s.size(); ++chars)
        u += (s[u].isHighSurrogate() && u + 1 < s.size()) ? 2 : 1;
    return chars;
}

// A long text goes into the document with several lines to a paragraph, the
// lines of one paragraph parted by line separators (which read back as line
// ends, see shownText). The document makes a block for every paragraph, and
// blocks are what it pays for: 80,000 of them take a third of a second,
// 5,000 a few milliseconds. A text of fewer lines keeps a paragraph a line.
constexpr int kManyLines = 1024;
constexpr int kLinesPerParagraph = 16;

// Breaks 1 to 15 become line separators and the 16th stays a paragraph break, so a text with 1,024
// breaks makes 65 paragraphs instead of 1,025. One character replaces another, so positions do not
// shift.
QString documentText(const std::string &text) {
    QString q = displayLines(text);
    if (q.count(QChar('\n')) < kManyLines)
        return q;
    int line = 0;
    for (QChar &c : q)
        if (c == QChar('\n') && ++line % kLinesPerParagraph != 0)
            c = QChar::LineSeparator;
    return q;
}

} // namespace

EditField::EditField(bool multiLine) : multiLine_(multiLine) {
    if (multiLine_) {
        area_ = new QPlainTextEdit;
        area_->setTabChangesFocus(true);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(area_);
        // This signal also fires when the program changes the document, so the flag filters those
        // changes out.
        QObject::connect(area_, &QPlainTextEdit::textChanged, context(), [this] {
            if (!settingText_)
                userEdited();
        });
    } else {
        line_ = new QLineEdit;
        setWidget(line_);
        // Unlike textChanged, textEdited stays silent when setText is called, so no flag is needed
        // here.
        QObject::connect(line_, &QLineEdit::textEdited, context(), [this](const QString &) { userEdited(); });
    }
}

EditField::~EditField() = default;

std::vector<QWidget *> EditField::eventWidgets() const {
    // In a Qt scroll area mouse and drop events arrive at the viewport, not at the area itself.
    if (area_)
        return {area_->viewport()};
    return {};
}

QString EditField::shownText() const {
    if (line_)
        return line_->text();
    // The raw text has one character for each document position, and the replacements keep it so.
    // That is why SelStart and its relatives can use cursor positions as indexes into this string.
    QString raw = area_->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QChar('\n'));
    raw.replace(QChar::LineSeparator, QChar('\n'));
    return raw;
}

void EditField::userEdited() {
    std::string t = ustr(shownText());
    // A one-line field keeps whatever characters it was given.
    if (area_ && lineEnd_ != "\n") {
        std::string converted;
        converted.reserve(t.size());
        for (char c : t) {
            if (c == '\n')
                converted += lineEnd_;
            else
                converted += c;
        }
        t = std::move(converted);
    }
    // Stored before the event is raised, so a handler reading the text finds the new content.
    text_ = std::move(t);
    raise("TextChange", [this] { Event_TextChange(); });
}

// Without the flag, filling the area would run userEdited, which would rewrite text_ from the
// display form and raise an extra TextChange.
void EditField::showText() {
    settingText_ = true;
    if (line_) {
        const QSignalBlocker block(line_);
        line_->setText(qstr(text_));
    } else {
        area_->setPlainText(documentText(text_));
    }
    settingText_ = false;
}

// A text without breaks falls back to "\n", which is then used for lines the user adds.
void EditField::rememberLineEnd() {
    const std::string end = firstLineEnd(text_);
    lineEnd_ = end.empty() ? std::string("\n") : end;
}

// The event is raised even when the new text equals the old one, so a handler that sets the text
// again must guard against looping.
void EditField::SetText(const std::string &text) {
    text_ = text;
    rememberLineEnd();
    showText();
    raise("TextChange", [this] { Event_TextChange(); });
}

void EditField::AppendText(const std::string &text) {
    text_ += text;
    // Looks at the whole text: a break already present keeps deciding, and the appended part
    // matters when there was none before.
    rememberLineEnd();
    if (line_) {
        // A one-line field is simply refilled. The area gets just the new part inserted at its
        // end, which spares laying out a long text again.
        showText();
    } else {
        settingText_ = true;
        // A selection that reaches the end would take the new text in: it
        // keeps what it held, and the view stays where it was.
        const QTextCursor shown = area_->textCursor();
        // Anchor and position are saved separately, so a selection made backwards keeps its
        // direction.
        const bool selected = shown.hasSelection();
        const int anchor = shown.anchor();
        const int position = shown.position();
        QTextCursor cursor(area_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(displayLines(text));
        if (selected) {
            QTextCursor keep(area_->document());
            keep.setPosition(anchor);
            keep.setPosition(position, QTextCursor::KeepAnchor);
            QScrollBar *bar = area_->verticalScrollBar();
            const int scrolled = bar->value();
            // Setting the cursor scrolls it into view, so the scroll value read just before is put
            // back afterwards.
            area_->setTextCursor(keep);
            bar->setValue(scrolled);
        }
        settingText_ = false;
    }
    raise("TextChange", [this] { Event_TextChange(); });
}

void EditField::SetReadOnly(bool on) {
    readOnly_ = on;
    if (line_)
        line_->setReadOnly(on);
    else
        area_->setReadOnly(on);
}

void EditField::SetPassword(bool on) {
    password_ = on;
    if (line_)
        line_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void EditField::SetLimitText(int n) {
    limitText_ = n;
    // 32767 is Qt's own default maximum, so zero or a negative number returns the line to that.
    if (line_)
        line_->setMaxLength(n > 0 ? n : 32767);
}

void EditField::SetAcceptTabs(bool on) {
    acceptTabs_ = on;
    // Qt's property has the opposite sense: when it is on, Tab leaves the field instead of being
    // typed.
    if (area_)
        area_->setTabChangesFocus(!on);
}

void EditField::SetScrollbars(bool horizontal, bool vertical) {
    if (!area_)
        return;
    // Wrapped lines leave nothing to scroll sideways, so wrapping is on exactly when the
    // horizontal bar is not wanted.
    area_->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    area_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void EditField::SetTextAlign(int align) {
    align_ = align;
    // 2 centres and 3 aligns right; other values, 0 and 1 among them, align left.
    Qt::Alignment a = Qt::AlignLeft;
    if (align == 2)
        a = Qt::AlignHCenter;
    else if (align == 3)
        a = Qt::AlignRight;
    if (line_) {
        line_->setAlignment(a | Qt::AlignVCenter);
    } else {
        // The existing option is changed and put back, so its other settings, such as the wrap
        // mode, are kept.
        QTextOption option = area_->document()->defaultTextOption();
        option.setAlignment(a);
        area_->document()->setDefaultTextOption(option);
    }
}

int EditField::SelStart() const {
    const QString s = shownText();
    // Without a selection Qt gives -1 as the selection start, so the cursor position stands in. A
    // text cursor needs no such case, as its selection start is then its position.
    if (line_)
        return toChars(s, line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition());
    return toChars(s, area_->textCursor().selectionStart());
}

int EditField::SelLength() const {
    const QString s = shownText();
    if (line_) {
        if (!line_->hasSelectedText())
            return 0;
        const int start = line_->selectionStart();
        // Subtracting two converted positions counts a surrogate pair as one: units 1 to 3 around
        // such a pair give 2 - 1 = 1.
        return toChars(s, start + line_->selectionLength()) - toChars(s, start);
    }
    const QTextCursor c = area_->textCursor();
    return toChars(s, c.selectionEnd()) - toChars(s, c.selectionStart());
}

void EditField::SetSelStart(int start) {
    const QString s = shownText();
    // Negative starts become 0 and those past the end become the end. Moving the cursor this way
    // drops the selection, so the start has to be set before the length.
    const int u = toUnits(s, std::max(0, start));
    if (line_) {
        line_->setCursorPosition(u);
    } else {
        QTextCursor c = area_->textCursor();
        c.setPosition(u);
        area_->setTextCursor(c);
    }
}

void EditField::SetSelLength(int length) {
    const QString s = shownText();
    // The current start is kept and the length is cut at the end of the text: in "hello" with
    // start 3, a length of 10 selects units 3 to 5, "lo". Zero or a negative length leaves a bare
    // cursor.
    const int startChars = SelStart();
    const int from = toUnits(s, startChars);
    const int to = toUnits(s, startChars + std::max(0, length));
    if (line_) {
        line_->setSelection(from, to - from);
    } else {
        QTextCursor c = area_->textCursor();
        // The first call places the anchor as well; the second moves just the cursor, which makes
        // the selection.
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        area_->setTextCursor(c);
    }
}

std::string EditField::SelText() const {
    if (line_)
        return ustr(line_->selectedText());
    QString t = area_->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QChar('\n'));
    return ustr(t);
}

void EditField::SetSelText(const std::string &text) {
    if (line_) {
        line_->insert(qstr(text));
    } else {
        area_->textCursor().insertText(displayLines(text));
        return; // textChanged reported the edit
    }
    userEdited();
}

void EditField::SelectAll() {
    if (line_)
        line_->selectAll();
    else
        area_->selectAll();
}

int EditField::ScrollPosition() const {
    if (!area_)
        return 0;
    return area_->verticalScrollBar()->value();
}

void EditField::SetScrollPosition(int line) {
    if (!area_)
        return;
    QScrollBar *bar = area_->verticalScrollBar();
    // Out-of-range lines go to the nearest end of the scroll bar's range.
    bar->setValue(std::clamp(line, bar->minimum(), bar->maximum()));
}

// Password text can be neither copied nor cut, which keeps it off the clipboard. Names not listed
// here are reported as disabled.
bool EditField::BuiltinMenuEnabled(const std::string &name) const {
    const bool selection = line_ ? line_->hasSelectedText() : area_->textCursor().hasSelection();
    if (name == "EditSelectAll")
        return true;
    if (name == "EditCopy")
        return selection && !password_;
    if (name == "EditCut" || name == "EditClear")
        return selection && !readOnly_ && !password_;
    if (name == "EditPaste")
        return !readOnly_;
    if (name == "EditUndo")
        return !readOnly_ && (line_ ? line_->isUndoAvailable() : area_->document()->isUndoAvailable());
    return false;
}

bool EditField::BuiltinMenuAction(const std::string &name) {
    // Asked again at the moment of action, because the selection or the read-only state may have
    // changed since the menu was drawn.
    if (!BuiltinMenuEnabled(name))
        return false;
    if (name == "EditSelectAll") {
        SelectAll();
    } else if (name == "EditCopy") {
        line_ ? line_->copy() : area_->copy();
    } else if (name == "EditCut") {
        line_ ? line_->cut() : area_->cut();
    } else if (name == "EditPaste") {
        line_ ? line_->paste() : area_->paste();
    } else if (name == "EditClear") {
        if (line_)
            line_->del();
        else
            area_->textCursor().removeSelectedText();
    } else if (name == "EditUndo") {
        line_ ? line_->undo() : area_->undo();
    } else {
        return false;
    }
    return true;
}

void EditField::Event_TextChange() {
    if (OnTextChange)
        OnTextChange();
}

std::string EditField::StateText() const {
    // Lists the stored text and not the widget's, so the original line ends appear in it.
    std::string s = "text=" + QuoteForListing(text_);
    if (multiLine_)
        s += " multiline";
    if (readOnly_)
        s += " readonly";
    return s;
}

} // namespace fw
