#pragma once
// The program's file types, by the names the rest of the program uses them:
// filters of open dialogs, of accepted drops and of created files. The Mac
// type and creator codes are kept with them for the record.
#include <string>

#include "platform/framework/ui/FileType.h"

namespace FileTypes {

inline const fw::FileType pText{"text", {}, "TEXT", "R*ch", "テキスト"};
inline const fw::FileType pConvertSettingFile{
    "ConvertSettingFile", {".vjb"}, "VJOB", "VdMo", "変換設定ファイル"};
inline const fw::FileType pAny{"any", {}, "", "", "すべてのファイル"};
inline const fw::FileType pMyPreferFile{"MyPreferFile", {".pref"}, "TEXT", "VdMo", "環境設定ファイル"};
inline const fw::FileType pDragDrop{"DragDrop", {}, "????", "????", "ファイル"};

// The type of that name; null when there is none.
const fw::FileType *ByName(const std::string &name);

} // namespace FileTypes
