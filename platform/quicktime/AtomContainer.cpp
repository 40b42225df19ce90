#include "platform/quicktime/AtomContainer.h"

#include <algorithm>

namespace qt {

const std::vector<QTAtom> &QTAtomContainer::children(QTAtom parent) const {
    static const std::vector<QTAtom> none;
    if (parent == 0)
        return top_;
    const auto it = atoms_.find(parent);
    return it == atoms_.end() ? none : it->second.children;
}

std::vector<QTAtom> *QTAtomContainer::mutableChildren(QTAtom parent) {
    if (parent == 0)
        return &top_;
    const auto it = atoms_.find(parent);
    return it == atoms_.end() ? nullptr : &it->second.children;
}

QTAtom QTAtomContainer::QTInsertChild(QTAtom parent, QTAtomType type, QTAtomID id, std::int16_t index,
                                      std::optional<std::string_view> data) {
    std::vector<QTAtom> *siblings = mutableChildren(parent);
    if (!siblings || (parent != 0 && atoms_.at(parent).data) || index < 0) {
        SetMoviesError(paramErr);
        return 0;
    }
    const std::size_t bytes = data ? data->size() : 0;
    if (atoms_.size() >= kMaxAtoms || bytes > kMaxDataBytes - dataBytes_ || next_ == INT32_MAX) {
        SetMoviesError(paramErr);
        return 0;
    }
    Node node;
    node.type = type;
    node.id = id;
    node.parent = parent;
    if (data)
        node.data = std::string(*data);
    const QTAtom atom = next_++;
    atoms_.emplace(atom, std::move(node));
    dataBytes_ += bytes;
    const auto at = index == 0 || static_cast<std::size_t>(index) > siblings->size()
                        ? siblings->end()
                        : siblings->begin() + (index - 1);
    siblings->insert(at, atom);
    SetMoviesError(noErr);
    return atom;
}

QTAtom QTAtomContainer::QTNextChildAnyType(QTAtom parent, QTAtom current) const {
    const std::vector<QTAtom> &list = children(parent);
    if (current == 0)
        return list.empty() ? 0 : list.front();
    const auto it = std::find(list.begin(), list.end(), current);
    if (it == list.end() || it + 1 == list.end())
        return 0;
    return *(it + 1);
}

std::int16_t QTAtomContainer::QTCountChildrenOfType(QTAtom parent, QTAtomType type) const {
    std::size_t n = 0;
    for (QTAtom child : children(parent))
        if (type == 0 || atoms_.at(child).type == type)
            ++n;
    return static_cast<std::int16_t>(std::min<std::size_t>(n, INT16_MAX));
}

QTAtom QTAtomContainer::QTFindChildByID(QTAtom parent, QTAtomType type, QTAtomID id) const {
    for (QTAtom child : children(parent)) {
        const Node &node = atoms_.at(child);
        if (node.type == type && node.id == id)
            return child;
    }
    return 0;
}

QTAtom QTAtomContainer::QTFindChildByIndex(QTAtom parent, QTAtomType type, std::int16_t index) const {
    std::int16_t n = 0;
    for (QTAtom child : children(parent))
        if (atoms_.at(child).type == type && ++n == index)
            return child;
    return 0;
}

bool QTAtomContainer::QTGetAtomTypeAndID(QTAtom atom, QTAtomType &type, QTAtomID &id) const {
    const auto it = atoms_.find(atom);
    if (it == atoms_.end())
        return false;
    type = it->second.type;
    id = it->second.id;
    return true;
}

std::optional<std::string> QTAtomContainer::QTGetAtomDataPtr(QTAtom atom) const {
    const auto it = atoms_.find(atom);
    if (it == atoms_.end() || !it->second.data || !it->second.children.empty())
        return std::nullopt;
    return it->second.data;
}

bool QTAtomContainer::QTSetAtomData(QTAtom atom, std::string_view data) {
    const auto it = atoms_.find(atom);
    if (it == atoms_.end() || !it->second.children.empty())
        return false;
    const std::size_t old = it->second.data ? it->second.data->size() : 0;
    if (data.size() > kMaxDataBytes - (dataBytes_ - old))
        return false;
    dataBytes_ = dataBytes_ - old + data.size();
    it->second.data = std::string(data);
    return true;
}

void QTAtomContainer::erase(QTAtom atom) {
    const auto it = atoms_.find(atom);
    if (it == atoms_.end())
        return;
    for (QTAtom child : it->second.children)
        erase(child);
    dataBytes_ -= it->second.data ? it->second.data->size() : 0;
    atoms_.erase(it);
}

bool QTAtomContainer::QTRemoveAtom(QTAtom atom) {
    const auto it = atoms_.find(atom);
    if (it == atoms_.end())
        return false;
    std::vector<QTAtom> *siblings = mutableChildren(it->second.parent);
    if (siblings)
        siblings->erase(std::remove(siblings->begin(), siblings->end(), atom), siblings->end());
    erase(atom);
    return true;
}

} // namespace qt
