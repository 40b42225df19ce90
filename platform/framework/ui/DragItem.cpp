/*
 * Turns the data of a Qt drop into a list of entries, each holding a folder item or a text, and
 * walks that list with a position. The matching functions look at the same data before a drop is
 * taken apart, to tell whether a target would accept it.
 */
#include "platform/framework/ui/DragItem.h"

#include <QMimeData>
#include <QUrl>

namespace fw {

// A local file that gives no folder item is skipped without setting hadUrl, so the drop's plain
// text can still become an entry.
DragItem DragItem::FromMimeData(const QMimeData &data) {
    std::vector<Entry> entries;
    bool hadUrl = false;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (url.isLocalFile()) {
                const QByteArray path = url.toLocalFile().toUtf8();
                if (auto item = fw::FolderItem::FromPath(std::string(path.constData(), path.size()))) {
                    entries.push_back(Entry{std::nullopt, std::move(item)});
                    hadUrl = true;
                }
            } else if (url.isValid() && !url.isEmpty()) {
                const QByteArray text = url.toString().toUtf8();
                entries.push_back(Entry{std::string(text.constData(), text.size()), std::nullopt});
                hadUrl = true;
            }
        }
    }
    // The plain text of a drag of files or links only repeats them.
    if (!hadUrl && data.hasText()) {
        const QByteArray text = data.text().toUtf8();
        entries.push_back(Entry{std::string(text.constData(), text.size()), std::nullopt});
    }
    return DragItem(std::move(entries));
}

namespace detail {

bool DropHasFiles(const QMimeData &data) {
    if (!data.hasUrls())
        return false;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            return true;
    return false;
}

// Folders match once types holds at least one type; with an empty list local files match nothing.
bool DropMatches(const QMimeData &data, bool acceptText, const std::vector<FileType> &types) {
    bool files = false;
    bool links = false;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (!url.isLocalFile()) {
                links = links || (url.isValid() && !url.isEmpty());
                continue;
            }
            files = true;
            if (types.empty())
                continue;
            const QByteArray path = url.toLocalFile().toUtf8();
            const auto item = fw::FolderItem::FromPath(std::string(path.constData(), path.size()));
            if (!item)
                continue;
            if (item->Directory())
                return true;
            for (const auto &type : types)
                if (type.Matches(item->Name()))
                    return true;
        }
    }
    // Text that comes along with local files does not count, but a link among them does.
    if (acceptText && (links || (!files && data.hasText())))
        return true;
    return false;
}

} // namespace detail

// The first entry is current before the first call. With two entries the calls return true, then
// false, and the position stays at 2.
bool DragItem::NextItem() {
    if (pos_ < entries_.size())
        ++pos_;
    return pos_ < entries_.size();
}

} // namespace fw
