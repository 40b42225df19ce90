#pragma once
// The file the download dialog writes at a download job's input for the
// download to replace: which file it is and what it holds. Kept with the job
// in memory only. The download replaces the name only while it still holds
// that file; a download that fails removes it while it still holds what was
// written.
#include <string>

#include "platform/framework/FileIdentity.h"

struct DownloadPlaceholder {
    fw::FileIdentity identity;
    std::string text;
};
