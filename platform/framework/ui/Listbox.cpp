/*
 * Holds the list's rows, cells and selection in rows_ and uses the QTableWidget as a picture of
 * them. What code changes goes into rows_ first and is then pushed to the table by showCell,
 * showRow and showSelection; what the user changes arrives as Qt signals in qtSelectionChanged and
 * qtItemChanged, which write it back and raise the event. syncing_ is a nesting counter, above
 * zero while code writes to the table, that makes those two slots ignore the signals this causes.
 * Row numbers must agree on both sides, so adding or removing a row changes rows_ and the table
 * together.
 */
#include "platform/framework/ui/Listbox.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/QtText.h"
#include "platform/framework/ui/Window.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <set>

namespace fw {

namespace {

// Bounds both shown and stored columns: SetColumnCount clamps to it and checkCell throws from it
// on, so 255 is the last usable column.
constexpr int kMaxColumns = 256;

std::string trim(const std::string &s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Hands each event of the watched object to fn_; when that returns true the event stops there and
// the object never sees it.
class ViewportFilter : public QObject {
public:
    explicit ViewportFilter(std::function<bool(QEvent *)> fn) : fn_(std::move(fn)) {}
    bool eventFilter(QObject *, QEvent *event) override { return fn_(event); }

private:
    std::function<bool(QEvent *)> fn_;
};

} // namespace

Listbox::Listbox() {
    table_ = new QTableWidget(0, 1);
    // Whole rows are selected because the model keeps one selected flag per row, not per cell.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers open an editor only on items that showCell has flagged as editable.
    table_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionsMovable(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The table itself does nothing for a contextual click; viewportEvent catches the event and
    // opens the menu.
    table_->setContextMenuPolicy(Qt::NoContextMenu);
    setWidget(table_);
    // One entry each, to match the single column the table starts with; both vectors must stay
    // columnCount_ long.
    headings_.assign(1, std::string());
    columnTypes_.assign(1, TypeDefault);
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, context(),
                     [this] { qtSelectionChanged(); });
    QObject::connect(table_, &QTableWidget::itemChanged, context(),
                     [this](QTableWidgetItem *item) { qtItemChanged(item); });
    viewportFilter_ = std::make_unique<ViewportFilter>([this](QEvent *e) { return viewportEvent(e); });
    // Installed on the viewport because a scroll area receives its mouse and context-menu events
    // there, not on the table itself.
    table_->viewport()->installEventFilter(viewportFilter_.get());
}

Listbox::~Listbox() = default;

std::vector<QWidget *> Listbox::eventWidgets() const {
    return {table_->viewport()};
}

// --- Columns -------------------------------------------------------------------------

void Listbox::SetColumnCount(int n) {
    n = std::clamp(n, 1, kMaxColumns);
    columnCount_ = n;
    // Shrinking drops the headings and types of the removed columns but leaves their cells in
    // rows_. Going from 3 columns to 2 and back shows the old texts of column 2 again, under an
    // empty heading and with the default column type.
    headings_.resize(static_cast<std::size_t>(n));
    columnTypes_.resize(static_cast<std::size_t>(n), TypeDefault);
    ++syncing_;
    table_->setColumnCount(n);
    for (int c = 0; c < n; ++c)
        table_->setHorizontalHeaderItem(c,
                                        new QTableWidgetItem(qstr(headings_[static_cast<std::size_t>(c)])));
    for (int r = 0; r < ListCount(); ++r)
        showRow(r);
    --syncing_;
    applyColumnWidths();
    // The selected ranges run to the last column, so they are rebuilt for the new count.
    showSelection();
}

void Listbox::SetColumnWidths(const std::string &widths) {
    columnWidths_ = widths;
    applyColumnWidths();
}

// Works in two passes: pixel and percent widths are settled first, then the star columns share
// what is left by weight. With 400 pixels available, "90,10%,*,2*" gives 90 and 40, leaving 270,
// which is split into 90 and 180.
void Listbox::applyColumnWidths() {
    const int avail = std::max(0, Width() - 2 * table_->frameWidth());
    // Lets geometryChanged tell a new width from a call that leaves the width as it was.
    appliedWidth_ = Width();
    std::vector<std::string> tokens;
    if (!columnWidths_.empty()) {
        std::string cur;
        for (char ch : columnWidths_) {
            if (ch == ',') {
                tokens.push_back(trim(cur));
                cur.clear();
            } else {
                cur += ch;
            }
        }
        tokens.push_back(trim(cur));
    }
    std::vector<int> widths(static_cast<std::size_t>(columnCount_), 0);
    std::vector<double> stars(static_cast<std::size_t>(columnCount_), 0.0);
    std::vector<bool> hidden(static_cast<std::size_t>(columnCount_), false);
    int fixed = 0;
    double starTotal = 0;
    for (int c = 0; c < columnCount_; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        // With no widths set there are no tokens at all, so the columns share the room evenly.
        const std::string t = i < tokens.size() ? tokens[i] : std::string("*");
        if (!t.empty() && t.back() == '*') {
            const std::string n = t.substr(0, t.size() - 1);
            // A bare "*" weighs 1. A negative or unreadable weight becomes 0, which leaves the
            // column at width 0 without hiding it.
            stars[i] = n.empty() ? 1.0 : std::max(0.0, std::atof(n.c_str()));
            starTotal += stars[i];
        } else if (!t.empty() && t.back() == '%') {
            widths[i] = static_cast<int>(avail * std::atof(t.c_str()) / 100.0);
            fixed += widths[i];
        } else {
            widths[i] = t.empty() ? 0 : std::max(0, std::atoi(t.c_str()));
            // A written entry that reads as 0 or less hides the column; an empty entry, as in
            // "90,,*", gives width 0 but does not hide.
            hidden[i] = !t.empty() && widths[i] == 0;
            fixed += widths[i];
        }
    }
    // When the fixed widths already exceed the room, the star columns get 0 rather than a negative
    // share.
    const int rest = std::max(0, avail - fixed);
    for (int c = 0; c < columnCount_; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        // The cast rounds down, so three equal stars over 100 pixels get 33 each and one pixel
        // stays unused.
        if (stars[i] > 0 && starTotal > 0)
            widths[i] = static_cast<int>(rest * stars[i] / starTotal);
        // Set on each pass and for each column, so a column hidden by earlier widths comes back
        // when its new entry is not 0.
        table_->setColumnHidden(c, hidden[i]);
        if (!hidden[i])
            table_->setColumnWidth(c, widths[i]);
    }
}

int Listbox::ColumnWidth(int column) const {
    // A column out of range answers 0 here, where Heading and ColumnType throw.
    if (column < 0 || column >= columnCount_ || table_->isColumnHidden(column))
        return 0;
    return table_->columnWidth(column);
}

void Listbox::SetHasHeading(bool on) {
    hasHeading_ = on;
    table_->horizontalHeader()->setVisible(on);
}

std::string Listbox::Heading(int column) const {
    if (column < 0 || column >= columnCount_)
        throw OutOfBoundsException("column " + std::to_string(column));
    return headings_[static_cast<std::size_t>(column)];
}

void Listbox::SetHeading(int column, const std::string &text) {
    if (column < 0 || column >= columnCount_)
        throw OutOfBoundsException("column " + std::to_string(column));
    headings_[static_cast<std::size_t>(column)] = text;
    table_->setHorizontalHeaderItem(column, new QTableWidgetItem(qstr(text)));
}

void Listbox::SetHeadings(const std::vector<std::string> &texts) {
    // Surplus texts are ignored, and columns without a text keep the heading they had.
    for (int c = 0; c < columnCount_ && c < static_cast<int>(texts.size()); ++c)
        SetHeading(c, texts[static_cast<std::size_t>(c)]);
}

int Listbox::ColumnType(int column) const {
    if (column < 0 || column >= columnCount_)
        throw OutOfBoundsException("column " + std::to_string(column));
    return columnTypes_[static_cast<std::size_t>(column)];
}

void Listbox::SetColumnType(int column, int type) {
    if (column < 0 || column >= columnCount_)
        throw OutOfBoundsException("column " + std::to_string(column));
    // The number is stored unchecked; anything but TypeCheckbox and TypeEditable shows as a plain
    // cell. Cells with a type of their own are redrawn below but look the same.
    columnTypes_[static_cast<std::size_t>(column)] = type;
    for (int r = 0; r < ListCount(); ++r)
        showCell(r, column);
}

void Listbox::SetColumnsResizable(bool on) {
    columnsResizable_ = on;
    table_->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// --- Rows and cells ---------------------------------------------------------------------

void Listbox::checkRow(int row) const {
    if (row < 0 || row >= ListCount())
        throw OutOfBoundsException("row " + std::to_string(row) + " of " + std::to_string(ListCount()));
}

void Listbox::checkCell(int row, int column) const {
    checkRow(row);
    // The limit is kMaxColumns, not columnCount_, so a column that passes may still lie outside
    // columnTypes_ and the table. Code that goes on to index those must test columnCount_ too, as
    // effectiveType, showCell and EditCell do.
    if (column < 0 || column >= kMaxColumns)
        throw OutOfBoundsException("column " + std::to_string(column));
}

// Write access that grows the row on demand: column 4 of a row with one cell makes it five, the
// new ones blank and of TypeDefault. The reference holds only until the row's cells or rows_
// change size.
Listbox::CellData &Listbox::cell(int row, int column) {
    checkCell(row, column);
    auto &cells = rows_[static_cast<std::size_t>(row)].cells;
    if (cells.size() <= static_cast<std::size_t>(column))
        cells.resize(static_cast<std::size_t>(column) + 1);
    return cells[static_cast<std::size_t>(column)];
}

// Read access that never grows the row. nullptr means that nothing was stored that far to the
// right, and callers then answer with empty text, TypeDefault or unticked.
const Listbox::CellData *Listbox::cellIfAny(int row, int column) const {
    checkCell(row, column);
    const auto &cells = rows_[static_cast<std::size_t>(row)].cells;
    if (cells.size() <= static_cast<std::size_t>(column))
        return nullptr;
    return &cells[static_cast<std::size_t>(column)];
}

// The cell's own type wins over the column's, and TypeNormal is the last resort, so TypeDefault is
// never returned. A cell set to TypeNormal therefore stays plain inside a check-box column.
int Listbox::effectiveType(int row, int column) const {
    const CellData *c = cellIfAny(row, column);
    if (c && c->type != TypeDefault)
        return c->type;
    if (column < columnCount_ && columnTypes_[static_cast<std::size_t>(column)] != TypeDefault)
        return columnTypes_[static_cast<std::size_t>(column)];
    return TypeNormal;
}

void Listbox::showCell(int row, int column) {
    if (column >= columnCount_)
        return;
    // Each write to the item below can emit itemChanged, which qtItemChanged would otherwise take
    // for an edit by the user.
    ++syncing_;
    QTableWidgetItem *item = table_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, column, item);
    }
    const CellData *c = cellIfAny(row, column);
    item->setText(c ? qstr(c->text) : QString());
    const int type = effectiveType(row, column);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (type == TypeEditable)
        flags |= Qt::ItemIsEditable;
    if (type == TypeCheckbox) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(c && c->checked ? Qt::Checked : Qt::Unchecked);
    } else {
        // An invalid value removes the check box altogether, while Qt::Unchecked would leave an
        // empty one drawn in the cell.
        item->setData(Qt::CheckStateRole, QVariant());
    }
    item->setFlags(flags);
    --syncing_;
}

void Listbox::showRow(int row) {
    for (int c = 0; c < columnCount_; ++c)
        showCell(row, c);
}

void Listbox::AddRow(const std::string &text) {
    AddRow(std::vector<std::string>{text});
}

void Listbox::AddRow(const std::vector<std::string> &cells) {
    RowData row;
    for (const auto &t : cells) {
        CellData c;
        c.text = t;
        row.cells.push_back(std::move(c));
    }
    // The model gets the row before the table does, because showRow reads it back and checkRow
    // would throw for a row not yet in rows_.
    rows_.push_back(std::move(row));
    const int r = ListCount() - 1;
    ++syncing_;
    table_->insertRow(r);
    showRow(r);
    --syncing_;
    lastIndex_ = r;
    // A row added unselected below all others leaves the table's selection as it
    // was, so there is nothing to show again: filling a list stays linear.
}

void Listbox::InsertRow(int row, const std::string &text) {
    // Tested here instead of by checkRow, which would refuse row == ListCount().
    if (row < 0 || row > ListCount())
        throw OutOfBoundsException("row " + std::to_string(row) + " of " + std::to_string(ListCount()));
    RowData data;
    data.cells.resize(1);
    data.cells[0].text = text;
    rows_.insert(rows_.begin() + row, std::move(data));
    ++syncing_;
    table_->insertRow(row);
    showRow(row);
    --syncing_;
    lastIndex_ = row;
    // Selected flags travel with their rows: after an insert at 0, a selected row 2 is row 3. The
    // table is brought into line with that, and no Change is raised.
    showSelection();
}

void Listbox::RemoveRow(int row) {
    checkRow(row);
    rows_.erase(rows_.begin() + row);
    // In single selection Qt selects a neighbour when the current row goes. The counter hides this
    // from qtSelectionChanged, and showSelection then puts back what rows_ says.
    ++syncing_;
    table_->removeRow(row);
    --syncing_;
    showSelection();
}

void Listbox::DeleteAllRows() {
    rows_.clear();
    ++syncing_;
    table_->setRowCount(0);
    --syncing_;
    lastIndex_ = -1;
    showSelection();
}

std::string Listbox::Cell(int row, int column) const {
    const CellData *c = cellIfAny(row, column);
    return c ? c->text : std::string();
}

void Listbox::SetCell(int row, int column, const std::string &text) {
    // Stored before it is shown, since showCell takes the text from the model and not from its
    // caller.
    cell(row, column).text = text;
    showCell(row, column);
}

int Listbox::CellType(int row, int column) const {
    const CellData *c = cellIfAny(row, column);
    return c ? c->type : TypeDefault;
}

void Listbox::SetCellType(int row, int column, int type) {
    cell(row, column).type = type;
    showCell(row, column);
}

bool Listbox::CellCheck(int row, int column) const {
    const CellData *c = cellIfAny(row, column);
    return c && c->checked;
}

void Listbox::SetCellCheck(int row, int column, bool on) {
    cell(row, column).checked = on;
    showCell(row, column);
}

std::string Listbox::CellTag(int row, int column) const {
    const CellData *c = cellIfAny(row, column);
    return c ? c->tag : std::string();
}

void Listbox::SetCellTag(int row, int column, const std::string &tag) {
    // Tags are not displayed, so no showCell follows.
    cell(row, column).tag = tag;
}

std::string Listbox::RowTag(int row) const {
    checkRow(row);
    return rows_[static_cast<std::size_t>(row)].tag;
}

void Listbox::SetRowTag(int row, const std::string &tag) {
    checkRow(row);
    rows_[static_cast<std::size_t>(row)].tag = tag;
}

// --- Selection -----------------------------------------------------------------------------

void Listbox::SetMultipleSelection(bool on) {
    multiple_ = on;
    table_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int Listbox::ListIndex() const {
    for (int r = 0; r < ListCount(); ++r)
        if (rows_[static_cast<std::size_t>(r)].selected)
            return r;
    return -1;
}

void Listbox::SetListIndex(int row) {
    if (row < -1 || row >= ListCount())
        throw OutOfBoundsException("ListIndex " + std::to_string(row) + " of " + std::to_string(ListCount()));
    bool changed = false;
    for (int r = 0; r < ListCount(); ++r) {
        // -1 equals no row number, so it clears the selection.
        const bool want = r == row;
        auto &data = rows_[static_cast<std::size_t>(r)];
        if (data.selected != want) {
            data.selected = want;
            changed = true;
        }
    }
    showSelection();
    // Raised after the table has been updated, so a handler finds view and model in agreement.
    // Choosing the row that is already the only one selected raises nothing.
    if (changed)
        raise("Change", [this] { Event_Change(); });
}

bool Listbox::Selected(int row) const {
    checkRow(row);
    return rows_[static_cast<std::size_t>(row)].selected;
}

void Listbox::SetSelected(int row, bool on) {
    checkRow(row);
    // Without multiple selection, turning a row on must turn the others off, which SetListIndex
    // does along with raising Change. Turning a row off needs no such step and goes on below.
    if (on && !multiple_) {
        SetListIndex(row);
        return;
    }
    auto &data = rows_[static_cast<std::size_t>(row)];
    if (data.selected == on)
        return;
    data.selected = on;
    showSelection();
    raise("Change", [this] { Event_Change(); });
}

int Listbox::SelCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const RowData &r) { return r.selected; }));
}

// Rebuilds the table's whole selection from the selected flags. It walks every row, which is why
// AddRow leaves it out.
void Listbox::showSelection() {
    ++syncing_;
    QItemSelectionModel *sm = table_->selectionModel();
    QItemSelection selection;
    int first = -1;
    for (int r = 0; r < ListCount(); ++r) {
        if (!rows_[static_cast<std::size_t>(r)].selected)
            continue;
        if (first < 0)
            first = r;
        selection.select(table_->model()->index(r, 0), table_->model()->index(r, columnCount_ - 1));
    }
    if (selection.isEmpty())
        sm->clearSelection();
    else
        sm->select(selection, QItemSelectionModel::ClearAndSelect);
    // Keyboard movement starts from the current cell, so it is put on the first selected row;
    // NoUpdate keeps this from altering the selection just made. With nothing selected the current
    // cell stays where it is.
    if (first >= 0)
        sm->setCurrentIndex(table_->model()->index(first, 0), QItemSelectionModel::NoUpdate);
    --syncing_;
}

void Listbox::qtSelectionChanged() {
    if (syncing_ > 0)
        return;
    // Qt reports one index per cell, so a selected row of three columns arrives three times; the
    // set reduces this to row numbers. One selected cell is enough to count its row.
    std::set<int> selectedRows;
    for (const QModelIndex &i : table_->selectionModel()->selectedIndexes())
        selectedRows.insert(i.row());
    bool changed = false;
    for (int r = 0; r < ListCount(); ++r) {
        const bool want = selectedRows.count(r) > 0;
        auto &data = rows_[static_cast<std::size_t>(r)];
        // Comparing with the stored flags lets a signal that leaves the same rows selected pass
        // without a Change event.
        if (data.selected != want) {
            data.selected = want;
            changed = true;
        }
    }
    if (changed)
        raise("Change", [this] { Event_Change(); });
}

void Listbox::qtItemChanged(QTableWidgetItem *item) {
    if (syncing_ > 0 || !item)
        return;
    const int r = item->row();
    const int c = item->column();
    // cell throws for a bad row, and an exception must not escape into Qt from a slot, so doubtful
    // positions are dropped first.
    if (r < 0 || r >= ListCount() || c < 0 || c >= columnCount_)
        return;
    CellData &data = cell(r, c);
    // The type decides which part of the item is read back: the text for an editable cell, the
    // tick for a check-box cell. Qt emits itemChanged for other data as well, hence the comparison
    // with the stored value in both branches.
    const int type = effectiveType(r, c);
    bool changed = false;
    if (type == TypeEditable) {
        const std::string text = ustr(item->text());
        if (text != data.text) {
            data.text = text;
            changed = true;
        }
    } else if (type == TypeCheckbox) {
        const bool on = item->checkState() == Qt::Checked;
        if (on != data.checked) {
            data.checked = on;
            changed = true;
        }
    }
    if (!changed) {
        showCell(r, c); // anything else the view changed goes back to the model's state
        return;
    }
    // Comes last and passes the position by value: a handler may remove rows, after which data
    // would no longer refer to a live cell.
    raise("CellAction", [this, r, c] { Event_CellAction(r, c); });
}

// --- View ------------------------------------------------------------------------------------

int Listbox::ScrollPosition() const {
    // The bar's value serves as a row number, which holds as long as the table scrolls by whole
    // rows.
    return table_->verticalScrollBar()->value();
}

void Listbox::SetScrollPosition(int row) {
    QScrollBar *bar = table_->verticalScrollBar();
    bar->setValue(std::clamp(row, bar->minimum(), bar->maximum()));
}

void Listbox::SetDefaultRowHeight(int pixels) {
    if (pixels > 0)
        table_->verticalHeader()->setDefaultSectionSize(pixels);
    else
        table_->verticalHeader()->reset();
}

void Listbox::SetScrollbars(bool horizontal, bool vertical) {
    table_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void Listbox::SetGridLines(bool on) {
    table_->setShowGrid(on);
}

void Listbox::EditCell(int row, int column) {
    checkCell(row, column);
    // A cell that is not shown or not editable is passed over silently; only positions refused by
    // checkCell throw.
    if (column >= columnCount_ || effectiveType(row, column) != TypeEditable)
        return;
    QTableWidgetItem *item = table_->item(row, column);
    if (!item)
        return;
    // Makes the cell current without selecting its row, so opening the editor from code by this
    // step neither changes the selection nor raises Change.
    ++syncing_;
    table_->selectionModel()->setCurrentIndex(table_->model()->index(row, column),
                                              QItemSelectionModel::NoUpdate);
    --syncing_;
    table_->editItem(item);
}

void Listbox::OpenContextualMenu(int x, int y) {
    // Held until the action event has returned, so the menu still exists while the handler works
    // with the chosen item.
    auto base = std::make_shared<MenuItem>();
    // The handler's answer is not used; only a menu left without items stops the process here.
    raiseFor<bool>("ConstructContextualMenu", false,
                   [&] { return Event_ConstructContextualMenu(*base, x, y); });
    if (base->Count() == 0)
        return;
    const QPoint global = table_->mapToGlobal(QPoint(x, y));
    MenuItem *hit = PopupContextualMenu(*base, global.x(), global.y());
    if (!hit)
        return;
    raiseFor<bool>("ContextualMenuAction", false, [&] { return Event_ContextualMenuAction(*hit); });
}

bool Listbox::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A contextual click leaves the selection alone.
        return static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    case QEvent::MouseButtonDblClick:
        // The event is raised and the click still goes on to Qt, since the answer below is false.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            raise("DoubleClick", [this] { Event_DoubleClick(); });
        return false;
    case QEvent::ContextMenu: {
        // The event's position counts from the viewport, while OpenContextualMenu expects one in
        // the table. With a frame of 1 pixel and a heading 24 high, (10, 5) becomes (11, 30).
        const QPoint p = table_->viewport()->mapTo(table_, static_cast<QContextMenuEvent *>(event)->pos());
        OpenContextualMenu(p.x(), p.y());
        return true;
    }
    default:
        return false;
    }
}

void Listbox::geometryChanged() {
    // Skipping an unchanged width keeps column widths the user has dragged; a new width computes
    // them all afresh from columnWidths_.
    if (table_ && Width() != appliedWidth_)
        applyColumnWidths();
}

// --- Events ------------------------------------------------------------------------------------

void Listbox::Event_Change() {
    // An override that does not call this base version keeps OnChange from running; the same goes
    // for the other events below.
    if (OnChange)
        OnChange();
}
void Listbox::Event_DoubleClick() {
    if (OnDoubleClick)
        OnDoubleClick();
}
void Listbox::Event_CellAction(int row, int column) {
    if (OnCellAction)
        OnCellAction(row, column);
}
bool Listbox::Event_ConstructContextualMenu(MenuItem &base, int x, int y) {
    // An unset handler answers false; items it would have added are then missing, so
    // OpenContextualMenu shows nothing unless an override fills the menu.
    return OnConstructContextualMenu ? OnConstructContextualMenu(base, x, y) : false;
}
bool Listbox::Event_ContextualMenuAction(MenuItem &hitItem) {
    return OnContextualMenuAction ? OnContextualMenuAction(hitItem) : false;
}

std::string Listbox::StateText() const {
    return "columns=" + std::to_string(columnCount_) + " rows=" + std::to_string(ListCount()) +
           " index=" + std::to_string(ListIndex());
}

} // namespace fw
