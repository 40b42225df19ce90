#pragma once
// An atom container: a tree of atoms, each with a four-character type, a
// 32-bit id and either data bytes or child atoms. Atoms are named by
// references that are non-zero and stay valid while the atom exists; 0 as a
// parent names the container's top level, 0 as a current child stands before
// the first child.
//
// The container is bounded: at most kMaxAtoms atoms and kMaxDataBytes data
// bytes in all, so settings read from a hand-edited file cannot make it grow
// without end; an insertion past either limit fails (reference 0).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quicktime/FourCharCode.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

using QTAtom = std::int32_t;
using QTAtomType = FourCharCode;
using QTAtomID = std::int32_t;

class QTAtomContainer {
public:
    static constexpr std::size_t kMaxAtoms = 1 << 16;
    static constexpr std::size_t kMaxDataBytes = 16u << 20;

    QTAtomContainer() = default; // QTNewAtomContainer

    // Inserts an atom under parent. index counts from 1 among the parent's
    // children; 0 (or one past the end) appends. An atom that has data cannot
    // take children. Returns the new atom, 0 on failure (with the error set).
    QTAtom QTInsertChild(QTAtom parent, QTAtomType type, QTAtomID id, std::int16_t index,
                         std::optional<std::string_view> data);
    // The child after current (the first for 0); 0 at the end or for a parent
    // that does not exist.
    QTAtom QTNextChildAnyType(QTAtom parent, QTAtom current) const;
    // The number of children of parent.
    std::int16_t QTCountChildrenOfType(QTAtom parent, QTAtomType type) const; // type 0: any
    // The child of parent with that type and id; 0 when none.
    QTAtom QTFindChildByID(QTAtom parent, QTAtomType type, QTAtomID id) const;
    // The index-th child (from 1) of that type; 0 when none.
    QTAtom QTFindChildByIndex(QTAtom parent, QTAtomType type, std::int16_t index) const;
    // Type and id of an atom; false for a reference that names no atom.
    bool QTGetAtomTypeAndID(QTAtom atom, QTAtomType &type, QTAtomID &id) const;
    // A copy of the atom's data; none when it has none or is no atom (an atom
    // with children has no data).
    std::optional<std::string> QTGetAtomDataPtr(QTAtom atom) const;
    // Replaces a leaf atom's data; false for an atom with children or none.
    bool QTSetAtomData(QTAtom atom, std::string_view data);
    // Removes an atom and everything below it.
    bool QTRemoveAtom(QTAtom atom);

    bool Empty() const { return children(0).empty(); }
    std::size_t AtomCount() const { return atoms_.size(); }

private:
    struct Node {
        QTAtomType type = 0;
        QTAtomID id = 0;
        QTAtom parent = 0;
        std::optional<std::string> data;
        std::vector<QTAtom> children;
    };
    const std::vector<QTAtom> &children(QTAtom parent) const;
    std::vector<QTAtom> *mutableChildren(QTAtom parent);
    void erase(QTAtom atom);

    std::map<QTAtom, Node> atoms_;
    std::vector<QTAtom> top_;
    QTAtom next_ = 1;
    std::size_t dataBytes_ = 0;
};

} // namespace qt
