/*
 * Keeps the rows and the chosen index in its own data and pushes both into a QComboBox, so that
 * Qt's automatic selection does not decide what is chosen. Both controls hand their listIndex_ by
 * reference to RowList, which shifts it as rows come and go and then shows it in the box again. A
 * user's choice arrives from QComboBox::activated in ChooseRow, which stores the new index before
 * it raises Change. The editable box also keeps its text apart from the rows, so a change to the
 * rows leaves the text alone.
 */
#include "platform/framework/ui/PopupMenu.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/ui/QtText.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace fw {

namespace {
// Valid rows run from 0 to count - 1: with 3 rows both -1 and 3 throw, and with no rows every
// index does.
void checkRow(int row, int count) {
    if (row < 0 || row >= count)
        throw OutOfBoundsException("row " + std::to_string(row) + " of " + std::to_string(count));
}

// A closed popup menu whose chosen row is wider than the box shows it
// shortened in the middle, "…" standing for what is left out (the styles here
// would cut it off at the edge), and the whole text as its help tag when the
// control has none of its own.
class ShorteningComboBox : public QComboBox {
public:
    // Measures against the style's edit field, not the whole widget, so the frame and the arrow do
    // not count as room for text. Painting, the help tag and PopupMenu::ShownText share this
    // result and so agree on whether the text was shortened.
    QString shownText() const {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        // The label is drawn a pixel in from each side of the field.
        return opt.fontMetrics.elidedText(opt.currentText, Qt::ElideMiddle, field.width() - 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        opt.currentText = shownText();
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
    // Text that fits comes back from shownText unchanged, so the comparison tells a shortened row
    // from a whole one.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != currentText()) {
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), currentText(), this);
            return true;
        }
        return QComboBox::event(e);
    }
};
} // namespace

namespace detail {

// An index equal to count() appends. With listIndex 2, inserting at 0, 1 or 2 makes it 3, because
// the chosen row moved down; inserting at 3 leaves it at 2. With -1 no index qualifies, so nothing
// becomes chosen.
void RowList::insert(int index, Row row, int &listIndex) {
    if (index < 0 || index > count())
        throw OutOfBoundsException("row " + std::to_string(index) + " of " + std::to_string(count()));
    // Qt may move its own current row during the change; no listener hears of it before showIndex
    // has put it right.
    const QSignalBlocker block(box_);
    if (row.separator)
        box_->insertSeparator(index);
    else
        box_->insertItem(index, qstr(row.text));
    // The row is moved from last, after its flag and text have been read for the box.
    rows_.insert(rows_.begin() + index, std::move(row));
    if (listIndex >= index)
        ++listIndex;
    showIndex(listIndex);
}

// Removing the chosen row gives -1. Removing one above it lowers the index: 4 becomes 3 when row 1
// goes.
void RowList::remove(int index, int &listIndex) {
    checkRow(index, count());
    const QSignalBlocker block(box_);
    box_->removeItem(index);
    rows_.erase(rows_.begin() + index);
    if (listIndex == index)
        listIndex = -1;
    else if (listIndex > index)
        --listIndex;
    showIndex(listIndex);
}

// Qt may empty the line edit of an editable box here too, which is why ComboBox::DeleteAllRows
// writes its text back afterwards.
void RowList::clear(int &listIndex) {
    const QSignalBlocker block(box_);
    box_->clear();
    rows_.clear();
    listIndex = -1;
}

// The reference holds until rows are next inserted or removed, since they live in a vector.
RowList::Row &RowList::at(int index) {
    checkRow(index, count());
    return rows_[static_cast<std::size_t>(index)];
}

const RowList::Row &RowList::at(int index) const {
    checkRow(index, count());
    return rows_[static_cast<std::size_t>(index)];
}

void RowList::showIndex(int listIndex) {
    // Qt selects row 0 of an empty box on its own; the shown row is ours.
    const QSignalBlocker block(box_);
    if (box_->currentIndex() != listIndex)
        box_->setCurrentIndex(listIndex);
}

} // namespace detail

// --- PopupMenu ----------------------------------------------------------------------

PopupMenu::PopupMenu() : rows_(new ShorteningComboBox) {
    QComboBox *box = rows_.box();
    setWidget(box);
    box->setCurrentIndex(-1);
    // Qt sends activated for the user's choices and not for setCurrentIndex, so showIndex does not
    // lead back here.
    QObject::connect(box, &QComboBox::activated, context(), [this](int row) { ChooseRow(row); });
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::AddRow(const std::string &text) {
    InsertRow(ListCount(), text);
}

void PopupMenu::AddRows(const std::vector<std::string> &texts) {
    for (const auto &t : texts)
        AddRow(t);
}

// A separator takes a place in the row list as well, with empty text, so row numbers stay the same
// here and in the box.
void PopupMenu::AddSeparator() {
    detail::RowList::Row row;
    row.separator = true;
    rows_.insert(ListCount(), std::move(row), listIndex_);
}

void PopupMenu::InsertRow(int row, const std::string &text) {
    detail::RowList::Row r;
    r.text = text;
    rows_.insert(row, std::move(r), listIndex_);
}

void PopupMenu::RemoveRow(int row) {
    rows_.remove(row, listIndex_);
}
void PopupMenu::DeleteAllRows() {
    rows_.clear(listIndex_);
}
std::string PopupMenu::List(int row) const {
    return rows_.at(row).text;
}
bool PopupMenu::IsSeparator(int row) const {
    return rows_.at(row).separator;
}
std::string PopupMenu::RowTag(int row) const {
    return rows_.at(row).tag;
}
// The tag is kept in the row list alone; the Qt box is not told of it.
void PopupMenu::SetRowTag(int row, const std::string &tag) {
    rows_.at(row).tag = tag;
}

// Setting the present index again raises nothing. Unlike ChooseRow, this takes a separator row and
// works on a disabled control.
void PopupMenu::SetListIndex(int index) {
    if (index < -1 || index >= ListCount())
        throw OutOfBoundsException("ListIndex " + std::to_string(index) + " of " +
                                   std::to_string(ListCount()));
    if (index == listIndex_)
        return;
    listIndex_ = index;
    rows_.showIndex(listIndex_);
    raise("Change", [this] { Event_Change(); });
}

std::string PopupMenu::Text() const {
    return listIndex_ >= 0 ? rows_.at(listIndex_).text : std::string();
}

// The cast holds because the constructor makes the box a ShorteningComboBox.
std::string PopupMenu::ShownText() const {
    return ustr(static_cast<const ShorteningComboBox *>(rows_.box())->shownText());
}

// Qt has already moved its selection when this runs, so a refused choice puts the box back to
// listIndex_ and raises nothing.
void PopupMenu::ChooseRow(int row) {
    if (!Enabled() || row < 0 || row >= ListCount() || rows_.at(row).separator) {
        rows_.showIndex(listIndex_);
        return;
    }
    if (row == listIndex_)
        return;
    listIndex_ = row;
    rows_.showIndex(listIndex_);
    raise("Change", [this] { Event_Change(); });
}

void PopupMenu::Event_Change() {
    if (OnChange)
        OnChange();
}

std::string PopupMenu::StateText() const {
    return "rows=" + std::to_string(ListCount()) + " index=" + std::to_string(listIndex_);
}

// --- ComboBox -------------------------------------------------------------------------

ComboBox::ComboBox() : rows_(new QComboBox) {
    QComboBox *box = rows_.box();
    box->setEditable(true);
    // With Qt's defaults the box would complete what the user types, and Return would add a row
    // that the row list does not know.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    setWidget(box);
    box->setCurrentIndex(-1);
    QObject::connect(box, &QComboBox::activated, context(), [this](int row) { ChooseRow(row); });
    // textEdited comes from the user's editing and not from setText, so showText raises no second
    // TextChange. The chosen index stays, even when the text no longer matches its row.
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, context(), [this](const QString &t) {
        text_ = ustr(t);
        raise("TextChange", [this] { Event_TextChange(); });
    });
}

ComboBox::~ComboBox() = default;

std::vector<QWidget *> ComboBox::eventWidgets() const {
    return {rows_.box()->lineEdit()};
}

void ComboBox::AddRow(const std::string &text) {
    InsertRow(ListCount(), text);
}

void ComboBox::AddRows(const std::vector<std::string> &texts) {
    for (const auto &t : texts)
        AddRow(t);
}

// Qt may write a row's text into the line edit when its current row changes, so the field is
// restored from text_ afterwards.
void ComboBox::InsertRow(int row, const std::string &text) {
    detail::RowList::Row r;
    r.text = text;
    rows_.insert(row, std::move(r), listIndex_);
    showText();
}

void ComboBox::RemoveRow(int row) {
    rows_.remove(row, listIndex_);
    showText();
}

void ComboBox::DeleteAllRows() {
    rows_.clear(listIndex_);
    showText();
}

std::string ComboBox::List(int row) const {
    return rows_.at(row).text;
}

// text_ is the master and the line edit its copy. An equal text is not set again, because setText
// moves the cursor to the end and drops the undo history.
void ComboBox::showText() {
    QLineEdit *edit = rows_.box()->lineEdit();
    const QSignalBlocker block(edit);
    const QString t = qstr(text_);
    if (edit->text() != t)
        edit->setText(t);
}

// Raises TextChange even for an equal text, and leaves the chosen row as it is.
void ComboBox::SetText(const std::string &text) {
    text_ = text;
    showText();
    raise("TextChange", [this] { Event_TextChange(); });
}

void ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= ListCount())
        throw OutOfBoundsException("ListIndex " + std::to_string(index) + " of " +
                                   std::to_string(ListCount()));
    if (index == listIndex_)
        return;
    listIndex_ = index;
    rows_.showIndex(listIndex_);
    if (index >= 0) {
        text_ = rows_.at(index).text;
        showText();
        raise("TextChange", [this] { Event_TextChange(); });
    } else {
        // Qt empties the line edit when no row is current; the text from before is kept and shown
        // again.
        showText();
    }
    raise("Change", [this] { Event_Change(); });
}

// Choosing the same row again is not ignored, unlike in PopupMenu: the user may have typed over
// its text, and the choice puts it back. Both events then run although the index is unchanged.
void ComboBox::ChooseRow(int row) {
    if (!Enabled() || row < 0 || row >= ListCount() || rows_.at(row).separator) {
        // Qt may have put the refused row's text in the field, so text and index are both
        // restored.
        rows_.showIndex(listIndex_);
        showText();
        return;
    }
    listIndex_ = row;
    rows_.showIndex(listIndex_);
    text_ = rows_.at(row).text;
    showText();
    raise("TextChange", [this] { Event_TextChange(); });
    raise("Change", [this] { Event_Change(); });
}

void ComboBox::Event_Change() {
    if (OnChange)
        OnChange();
}

void ComboBox::Event_TextChange() {
    if (OnTextChange)
        OnTextChange();
}

std::string ComboBox::StateText() const {
    return "text=" + QuoteForListing(text_) + " rows=" + std::to_string(ListCount()) +
           " index=" + std::to_string(listIndex_);
}

} // namespace fw
