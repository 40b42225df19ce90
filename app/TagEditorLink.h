#pragma once
// Where the main window hands a queued job to the tag editor. The tag editor
// installs itself here; until one is installed, editing a job's tags from the
// job list is not offered (the queue keeps the job).
//
// The editor receives the job, already taken out of the queue, and the row
// number its queue row had; it is expected to put the job back (at the end of
// the window's jobs, its row at that row number) or to run it elsewhere.
#include <cstdint>
#include <functional>
#include <memory>

class CConvSetting;

namespace TagEditorLink {

using Handler = std::function<void(std::shared_ptr<CConvSetting> job, std::int32_t row)>;

// Installs the editor; an empty function removes it.
void SetHandler(Handler handler);
bool Available();
// Hands the job to the editor; false (and nothing done) when none is installed.
bool StartShow(std::shared_ptr<CConvSetting> job, std::int32_t row);

} // namespace TagEditorLink
