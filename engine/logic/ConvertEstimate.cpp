/*
 * Builds the progress caption and, on the way, refreshes the speed measurement stored in the job,
 * which later calls reuse until the position has advanced far enough.
 */
#include "engine/logic/ConvertEstimate.h"

#include "foundation/MVidmori.h"
#include "platform/framework/Date.h"
#include "platform/framework/Text.h"
#include "settings/CConvSetting.h"

namespace engine {

std::string SetEstimateConvert(CConvSetting *job, std::int32_t value, std::int32_t maximum, double now) {
    if (!job || maximum <= 0)
        return {};
    const double j = value;
    const double l = maximum;
    const std::string percent = "(" + fw::Format(j * 100.0 / l, "#") + "%済み)";
    const double t = now;
    // Last measured at 20 at time 100, a value of 45 at time 105 gives speed 25 / 5 = 5; with a
    // maximum of 120, 75 / 5 = 15 seconds remain.
    if (j - job->myCnvPrv10sPos > 10) {
        const double span = t - job->myCnvPrv10sTime;
        job->myCnvPrv10sSpeed = span > 0 ? (j - job->myCnvPrv10sPos) / span : 0.0;
        job->myCnvPrv10sPos = value;
        job->myCnvPrv10sTime = t;
    }
    std::string estimate;
    if (job->myCnvPrv10sSpeed > 0.1) {
        const double remaining = (l - j) / job->myCnvPrv10sSpeed;
        const fw::Date end = fw::Date::FromTotalSeconds(t + remaining);
        estimate =
            "、" + end.LongTime() + " 終了予定 (あと" + MVidmori::SecondToTimeStamp(remaining, false) + ")";
    }
    return MVidmori::SecondToTimeStamp(t - job->myCnvStartTime, false) + "経過 " + percent + estimate;
}

} // namespace engine
