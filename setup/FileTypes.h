#pragma once
// The setup program's two file types: "text" for the downloaded archives and
// "appfile" for the chooser that asks for the main program's bundle. The Mac
// type and creator codes are kept with them for the record.
#include "platform/framework/ui/FileType.h"

namespace setup::FileTypes {

inline const fw::FileType text{"text", {}, "TEXT", "R*ch", "テキスト"};
inline const fw::FileType appfile{"appfile", {".app"}, "APPL", "VdMo", "アプリケーション"};

} // namespace setup::FileTypes
