#pragma once
// The popup menu and the editable combo box over QComboBox, with the
// framework's semantics rather than Qt's:
//   - adding, inserting and removing rows never selects a row and never
//     raises Change (a row removed under the selection leaves none selected);
//   - Change runs when the user chooses a row, and at once when code sets
//     ListIndex to another value (also to -1, no selection);
//   - a separator row counts as a row and cannot be chosen by the user.
#include "platform/framework/ui/Control.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace fw {

namespace detail {
// The rows of a popup menu or combo box, mirrored into the Qt box.
class RowList {
public:
    struct Row {
        std::string text;
        std::string tag;
        bool separator = false;
    };
    explicit RowList(QComboBox *box) : box_(box) {}
    void insert(int index, Row row, int &listIndex);
    void remove(int index, int &listIndex);
    void clear(int &listIndex);
    int count() const { return static_cast<int>(rows_.size()); }
    Row &at(int index);
    const Row &at(int index) const;
    void showIndex(int listIndex);
    QComboBox *box() const { return box_; }

private:
    QComboBox *box_;
    std::vector<Row> rows_;
};
} // namespace detail

class PopupMenu : public Control {
public:
    PopupMenu();
    ~PopupMenu() override;
    std::string Kind() const override { return "PopupMenu"; }

    void AddRow(const std::string &text);
    void AddRows(const std::vector<std::string> &texts);
    void AddSeparator();
    // Inserts before row (row = ListCount appends); OutOfBoundsException outside.
    void InsertRow(int row, const std::string &text);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const { return rows_.count(); }
    // The text of a row ("" for a separator); OutOfBoundsException outside.
    std::string List(int row) const;
    bool IsSeparator(int row) const;
    std::string RowTag(int row) const;
    void SetRowTag(int row, const std::string &tag);
    // The chosen row, -1 for none.
    int ListIndex() const { return listIndex_; }
    // -1 … ListCount-1 (OutOfBoundsException otherwise); raises Change when it
    // changes.
    void SetListIndex(int index);
    // The text of the chosen row; "" when none is chosen.
    std::string Text() const;
    // The text the closed menu shows: Text, shortened in the middle with "…"
    // when it is wider than the box (the whole text is then the help tag,
    // unless the control has one of its own).
    std::string ShownText() const;
    // What a user's choice of row does.
    void ChooseRow(int row);

    std::function<void()> OnChange;
    virtual void Event_Change();
    std::string StateText() const override;

private:
    detail::RowList rows_;
    int listIndex_ = -1;
};

// An editable list: a text the user may type and rows to choose from. Text
// changes raise TextChange, by code or by the user; choosing a row puts its
// text in the field (TextChange) and then raises Change.
class ComboBox : public Control {
public:
    ComboBox();
    ~ComboBox() override;
    std::string Kind() const override { return "ComboBox"; }

    void AddRow(const std::string &text);
    void AddRows(const std::vector<std::string> &texts);
    void InsertRow(int row, const std::string &text);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const { return rows_.count(); }
    std::string List(int row) const;
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int index);
    const std::string &Text() const { return text_; }
    void SetText(const std::string &text);
    // What a user's choice of row does.
    void ChooseRow(int row);

    std::function<void()> OnChange;
    std::function<void()> OnTextChange;
    virtual void Event_Change();
    virtual void Event_TextChange();
    std::string StateText() const override;

protected:
    std::vector<QWidget *> eventWidgets() const override;

private:
    void showText();
    detail::RowList rows_;
    int listIndex_ = -1;
    std::string text_;
};

} // namespace fw
