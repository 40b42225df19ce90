// QTAtomContainerQRN: one atom container per object.
#include <cstring>
#include <string_view>

#include "reelkit/Classes.h"
#include "reelkit/Conversions.h"
#include "reelkit/HostEntries.h"
#include "reelkit/Members.h"

namespace reelkit {

namespace {

// Null for a null object, for missing instance data and for an object without a container, so the
// members below need a single check.
qt::QTAtomContainer *containerOf(REALobject self) {
    RbQTAtomContainerData *data = AtomContainerData(self);
    return data ? data->atomData : nullptr;
}

} // namespace

void QrnRbQTAtomContainer_Constructor(REALobject self) {
    if (RbQTAtomContainerData *data = AtomContainerData(self))
        data->atomData = new qt::QTAtomContainer;
}

// The pointer is cleared after the delete, so a repeated call deletes null, which does nothing.
void QrnRbQTAtomContainer_Destructor(REALobject self) {
    if (RbQTAtomContainerData *data = AtomContainerData(self)) {
        delete data->atomData;
        data->atomData = nullptr;
    }
}

// Returns 0 when there is no container, when dataSize is negative or when the block is too short:
// a 12-byte dataSize with an 8-byte block inserts nothing. Otherwise the container's own result is
// returned.
Int QrnRbAc_QTInsertChild(REALobject self, Int parentAtom, Int atomType, Int atomid, Int index, Int dataSize,
                          REALmemoryBlock data) {
    qt::QTAtomContainer *container = containerOf(self);
    if (!container || dataSize < 0)
        return 0;
    // Stays unset when dataSize is 0, so the insert is told there are no bytes and the block is
    // not looked at.
    std::optional<std::string_view> bytes;
    // Declared out here because bytes only views it; the buffer has to live until QTInsertChild
    // returns.
    std::string zeros;
    if (dataSize > 0) {
        const void *address = data ? REALMemoryBlockGetPtr(data) : nullptr;
        if (address) {
            // Never read past the block: a block shorter than dataSize inserts nothing.
            const std::intptr_t size = REALMemoryBlockGetSize(data);
            if (size >= 0 && size < dataSize)
                return 0;
            bytes = std::string_view(static_cast<const char *>(address), std::size_t(dataSize));
        } else {
            zeros.assign(std::size_t(dataSize), '\0'); // no data given: the atom's bytes are zero
            bytes = zeros;
        }
    }
    return container->QTInsertChild(parentAtom, qt::QTAtomType(atomType), atomid, Low16(index), bytes);
}

Int QrnRbAc_QTNextChildAnyType(REALobject self, Int parentAtom, Int currentChild) {
    qt::QTAtomContainer *container = containerOf(self);
    return container ? container->QTNextChildAnyType(parentAtom, currentChild) : 0;
}

// A typeOrID of 0 selects the type and any other value the ID. Both start at 0, which is the
// result when the object has no container.
Int QrnRbAc_QTGetAtomTypeAndID(REALobject self, Int atom, Int typeOrID) {
    qt::QTAtomType type = 0;
    qt::QTAtomID id = 0;
    if (qt::QTAtomContainer *container = containerOf(self))
        container->QTGetAtomTypeAndID(atom, type, id);
    return typeOrID == 0 ? static_cast<Int>(type) : id;
}

Int QrnRbAc_QTGetAtomType(REALobject self, Int atom) {
    return QrnRbAc_QTGetAtomTypeAndID(self, atom, 0);
}

Int QrnRbAc_QTGetAtomID(REALobject self, Int atom) {
    return QrnRbAc_QTGetAtomTypeAndID(self, atom, 1);
}

// The caller gets a copy in a new memory block, so writing to the block does not alter the atom. A
// missing container, an atom without data and an atom with empty data all give null and cannot be
// told apart here.
REALmemoryBlock QrnRbAc_QTGetAtomDataPtr(REALobject self, Int atom) {
    qt::QTAtomContainer *container = containerOf(self);
    const auto bytes = container ? container->QTGetAtomDataPtr(atom) : std::nullopt;
    if (!bytes || bytes->empty())
        return nullptr;
    REALmemoryBlock block = REALNewMemoryBlock(std::intptr_t(bytes->size()));
    if (void *address = block ? REALMemoryBlockGetPtr(block) : nullptr)
        std::memcpy(address, bytes->data(), bytes->size());
    return block;
}

} // namespace reelkit
