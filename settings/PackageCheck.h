#pragma once
// Whether the converter package lies beside the application bundle: the folder
// that holds the bundle must have "default_setting" (a folder with at least one
// item), "cores" (a folder with at least two items) and "cores/ffmpeg" (any
// kind of item). Names are looked up exactly first, then without regard to
// letter case, as the package came from a file system that ignored case.
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"

namespace PackageCheck {

enum class Missing { Nothing, Clipmori, FFmpeg };

// The first missing part, checked in the order above.
Missing Check(const std::optional<fw::FolderItem> &applicationFolder);
// The name of what is missing as the message names it ("" for Nothing).
std::string MissingName(Missing what);
// The whole message shown before quitting ("" for Nothing).
std::string Message(Missing what);

} // namespace PackageCheck
