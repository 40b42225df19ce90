#pragma once
// The conversions every ReelKit member shares: framework values to toolbox
// values and back.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/framework/PluginRecords.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieController.h"

namespace reelkit {

// The four-character code of a text: its first four bytes (fewer when it is
// shorter, then padded with blanks), the first byte most significant; a nil
// text gives four blanks.
qt::OSType REALstringToOSType(REALstring text);

// The toolbox movie behind a framework Movie, the controller behind a
// MoviePlayer, the path behind a FolderItem; none for nil or when the host
// has none.
qt::Movie *MovieOf(REALmovie movie);
qt::MovieController *ControllerOf(REALmoviePlayer player);
std::optional<std::string> PathOf(REALfolderItem item);

// Seconds to movie time: seconds × time scale, limited to 0 … the movie's
// duration, truncated (not a number gives 0).
qt::TimeValue GetTimeValueFromRealTime(const qt::Movie &movie, double seconds);
// seconds × scale truncated toward zero, without the duration's limit, held
// inside the 64-bit range (not a number gives 0).
qt::TimeValue SecondsToTime(double seconds, double scale);
// A movie time in seconds.
double TimeToSeconds(qt::TimeValue value, qt::TimeScale scale);

// The framework Integer for a toolbox status: its low 16 bits, sign-extended.
std::int32_t StatusValue(qt::OSErr err);
// An Integer argument that the toolbox takes as 16 bits.
inline std::int16_t Low16(std::int32_t value) {
    return static_cast<std::int16_t>(value & 0xFFFF);
}
// A movie time as an Integer, held inside the 32-bit range.
std::int32_t IntegerOfTime(qt::TimeValue value);

// A framework Picture from a decoded one (null for none); the framework owns it.
REALpicture PictureOf(const std::optional<qt::Picture> &picture);
// A framework string holding exactly these bytes.
REALstring StringOf(const std::string &bytes);

} // namespace reelkit
