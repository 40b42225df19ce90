#pragma once
// The times caption of a running job: elapsed time, percentage done and, once
// the conversion speed is known, the expected end and the time left:
//   "<elapsed>経過 (<n>%済み)、<end time> 終了予定 (あと<left>)"
//
// The speed is measured in media seconds per wall-clock second, each time the
// bar has moved more than 10 media seconds since the last measurement; the
// first measurement is against the job's initial values (0 seconds at clock 0),
// so it gives a speed near 0 and the estimate shows from the second on. An
// estimate needs a speed above 0.1.
#include <cstdint>
#include <string>

class CConvSetting;

namespace engine {

// The caption for a bar at value of maximum at clock time now (total seconds of
// the framework's date clock); job is the running job (none: the caption is
// empty), whose speed fields (myCnvPrv10sPos, myCnvPrv10sTime,
// myCnvPrv10sSpeed) are updated. A maximum of 0 gives the empty caption.
std::string SetEstimateConvert(CConvSetting *job, std::int32_t value, std::int32_t maximum, double now);

} // namespace engine
