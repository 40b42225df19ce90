/*
 * Finds a file type by exact comparison of names; the pointer refers to a program-wide constant,
 * which the caller must not delete.
 */
#include "app/FileTypes.h"

namespace FileTypes {

const fw::FileType *ByName(const std::string &name) {
    for (const fw::FileType *t : {&pText, &pConvertSettingFile, &pAny, &pMyPreferFile, &pDragDrop})
        if (t->Name == name)
            return t;
    return nullptr;
}

} // namespace FileTypes
