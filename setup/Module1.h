#pragma once
// The download folder of the current Start: set when the run's first download
// has made it, read by the installation, cleared at every Start and at the end
// of an installation. Used on the window's thread only (the downloads hand the
// folder over by a queued call).
#include <optional>

#include "platform/framework/FolderItem.h"

namespace setup::Module1 {

inline std::optional<fw::FolderItem> gDLFolder;

} // namespace setup::Module1
