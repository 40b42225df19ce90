#pragma once
// The instance data of ReelKit's two classes and their class records (the
// host writes the data's offset into each record when it registers it).
#include "platform/framework/PluginRecords.h"
#include "platform/quicktime/AtomContainer.h"
#include "platform/quicktime/Components.h"

namespace reelkit {

// QTAtomContainerQRN: the atom container the object owns.
struct RbQTAtomContainerData {
    qt::QTAtomContainer *atomData;
};

// ComponentInstanceQRN: the open component the object owns; null when none
// was opened or none matched.
struct RbComponentInstanceData {
    qt::ComponentInstance *ci;
};

extern REALclassDefinition RbQTAtomContainerClass;
extern REALclassDefinition RbComponentInstanceClass;

inline RbQTAtomContainerData *AtomContainerData(REALobject object) {
    return object ? static_cast<RbQTAtomContainerData *>(REALGetClassData(object, &RbQTAtomContainerClass))
                  : nullptr;
}

inline RbComponentInstanceData *ComponentInstanceData(REALobject object) {
    return object
               ? static_cast<RbComponentInstanceData *>(REALGetClassData(object, &RbComponentInstanceClass))
               : nullptr;
}

// The component a ComponentInstanceQRN object holds, or null.
inline qt::ComponentInstance *ComponentOf(REALobject object) {
    RbComponentInstanceData *data = ComponentInstanceData(object);
    return data ? data->ci : nullptr;
}

} // namespace reelkit
