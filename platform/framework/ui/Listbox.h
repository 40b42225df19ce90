#pragma once
// The framework's list box over QTableWidget: columns with headings and
// widths, rows of cells, cells that the user may edit or tick, row tags, one
// or several selected rows, double clicks, a contextual menu built per click.
//
// The list keeps its own model (texts as written, cell types, checks, tags,
// the selection) and shows it in Qt; Qt's own habits do not leak through:
//   - Change runs when the selection changes by the user or by code (ListIndex,
//     Selected), never because rows were added, inserted or removed; removing
//     the selected row leaves no row selected;
//   - a contextual click does not select the row under the pointer;
//   - CellAction(row, column) runs when the user has edited an editable cell
//     (type 3) or ticked a check-box cell (type 2).
#include "platform/framework/ui/Control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace fw {

class MenuItem;

class Listbox : public Control {
public:
    static constexpr int TypeDefault = 0;
    static constexpr int TypeNormal = 1;
    static constexpr int TypeCheckbox = 2;
    static constexpr int TypeEditable = 3;

    Listbox();
    ~Listbox() override;
    std::string Kind() const override { return "Listbox"; }

    // --- Columns ----------------------------------------------------------------
    int ColumnCount() const { return columnCount_; }
    void SetColumnCount(int n);
    // Widths as the framework writes them: "90,80,*,0", "180,*", "50%"; a
    // column without an entry shares what is left with the "*" columns; a
    // width of 0 hides the column for good.
    const std::string &ColumnWidths() const { return columnWidths_; }
    void SetColumnWidths(const std::string &widths);
    // The width a column has now, in pixels.
    int ColumnWidth(int column) const;
    bool HasHeading() const { return hasHeading_; }
    void SetHasHeading(bool on);
    std::string Heading(int column) const;
    void SetHeading(int column, const std::string &text);
    void SetHeadings(const std::vector<std::string> &texts);
    int ColumnType(int column) const;
    void SetColumnType(int column, int type);
    bool ColumnsResizable() const { return columnsResizable_; }
    void SetColumnsResizable(bool on);

    // --- Rows and cells -------------------------------------------------------
    // Adds a row at the end with text in column 0 (or the given cells).
    void AddRow(const std::string &text = {});
    void AddRow(const std::vector<std::string> &cells);
    // Inserts a row before row (row = ListCount appends); OutOfBoundsException outside.
    void InsertRow(int row, const std::string &text = {});
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const { return static_cast<int>(rows_.size()); }
    // The row last added or inserted; -1 before any.
    int LastIndex() const { return lastIndex_; }
    // Cells outside the rows or columns 0 … 255 throw OutOfBoundsException; a
    // cell beyond ColumnCount is kept but not shown.
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string &text);
    // A cell's own type; TypeDefault takes the column's type.
    int CellType(int row, int column) const;
    void SetCellType(int row, int column, int type);
    bool CellCheck(int row, int column) const;
    void SetCellCheck(int row, int column, bool on);
    std::string CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const std::string &tag);
    std::string RowTag(int row) const;
    void SetRowTag(int row, const std::string &tag);

    // --- Selection -------------------------------------------------------------
    bool MultipleSelection() const { return multiple_; }
    void SetMultipleSelection(bool on);
    // The first selected row; -1 for none.
    int ListIndex() const;
    // -1 … ListCount-1 (OutOfBoundsException otherwise): selects that row alone.
    void SetListIndex(int row);
    bool Selected(int row) const;
    void SetSelected(int row, bool on);
    int SelCount() const;

    // --- View ---------------------------------------------------------------------
    // The first row shown.
    int ScrollPosition() const;
    void SetScrollPosition(int row);
    // -1 is the platform's height.
    void SetDefaultRowHeight(int pixels);
    void SetScrollbars(bool horizontal, bool vertical);
    void SetGridLines(bool on);
    // Opens the editor of an editable cell, as a click on it does.
    void EditCell(int row, int column);
    // What a contextual click at (x, y) in the list does: ConstructContextualMenu
    // fills a new menu, the menu is shown, and a chosen item goes to
    // ContextualMenuAction.
    void OpenContextualMenu(int x, int y);

    // --- Events ------------------------------------------------------------------
    std::function<void()> OnChange;
    std::function<void()> OnDoubleClick;
    std::function<void(int, int)> OnCellAction;
    std::function<bool(MenuItem &, int, int)> OnConstructContextualMenu;
    std::function<bool(MenuItem &)> OnContextualMenuAction;
    virtual void Event_Change();
    virtual void Event_DoubleClick();
    virtual void Event_CellAction(int row, int column);
    virtual bool Event_ConstructContextualMenu(MenuItem &base, int x, int y);
    virtual bool Event_ContextualMenuAction(MenuItem &hitItem);

    std::string StateText() const override;

protected:
    std::vector<QWidget *> eventWidgets() const override;
    void geometryChanged() override;

private:
    struct CellData {
        std::string text;
        int type = TypeDefault;
        bool checked = false;
        std::string tag;
    };
    struct RowData {
        std::vector<CellData> cells;
        std::string tag;
        bool selected = false;
    };
    void checkRow(int row) const;
    void checkCell(int row, int column) const;
    CellData &cell(int row, int column);
    const CellData *cellIfAny(int row, int column) const;
    int effectiveType(int row, int column) const;
    void showCell(int row, int column);
    void showRow(int row);
    void showSelection();
    void applyColumnWidths();
    void qtSelectionChanged();
    void qtItemChanged(QTableWidgetItem *item);
    bool viewportEvent(QEvent *event);

    QTableWidget *table_ = nullptr;
    std::vector<RowData> rows_;
    int columnCount_ = 1;
    std::string columnWidths_;
    std::vector<std::string> headings_;
    std::vector<int> columnTypes_;
    bool hasHeading_ = false;
    bool columnsResizable_ = false;
    bool multiple_ = false;
    int lastIndex_ = -1;
    int syncing_ = 0;
    int appliedWidth_ = -1;
    std::unique_ptr<QObject> viewportFilter_;
};

} // namespace fw
