#pragma once
// What was dropped on a window or control: a sequence of items, each offering
// text or a folder item, walked with NextItem as the framework's DragItem is.
//
// A drop of files gives one item per file (a folder item, no text), even when
// the drag also carried the files' names as plain text; a web address gives a
// text item; a drop of plain text alone gives one text item.
#include "platform/framework/FolderItem.h"
#include "platform/framework/ui/FileType.h"

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace fw {

class DragItem {
public:
    struct Entry {
        std::optional<std::string> text;
        std::optional<fw::FolderItem> file;
    };

    // Drag actions as the framework numbers them.
    static constexpr int ActionDefault = 0;
    static constexpr int ActionCopy = 1;
    static constexpr int ActionMove = 2;
    static constexpr int ActionLink = 3;

    DragItem() = default;
    explicit DragItem(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The items of a Qt drop.
    static DragItem FromMimeData(const QMimeData &data);

    bool TextAvailable() const { return current() && current()->text.has_value(); }
    std::string Text() const { return TextAvailable() ? *current()->text : std::string(); }
    bool FolderItemAvailable() const { return current() && current()->file.has_value(); }
    std::optional<fw::FolderItem> FolderItem() const {
        return FolderItemAvailable() ? current()->file : std::nullopt;
    }
    // Moves to the next item; false (and no item) after the last one.
    bool NextItem();
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<Entry> &Entries() const { return entries_; }

private:
    const Entry *current() const { return pos_ < entries_.size() ? &entries_[pos_] : nullptr; }
    std::vector<Entry> entries_;
    std::size_t pos_ = 0;
};

namespace detail {
// Whether a drop offers something a target takes: text (plain text or a link
// that is not a local file) when acceptText, a local file that one of types
// takes (folders always) otherwise.
bool DropMatches(const QMimeData &data, bool acceptText, const std::vector<FileType> &types);
// Whether the drop holds local files.
bool DropHasFiles(const QMimeData &data);
} // namespace detail

} // namespace fw
