#include <gtest/gtest.h>

#include "engine/logic/ConvertEstimate.h"
#include "platform/framework/Date.h"
#include "settings/CConvSetting.h"

namespace {

using engine::SetEstimateConvert;

const double kStart = fw::Date::FromFields(2024, 5, 17, 9, 0, 0).TotalSeconds();

std::string endText(double at) {
    return fw::Date::FromTotalSeconds(at).LongTime();
}

TEST(ConvertEstimate, SpeedIsMeasuredEveryTenMediaSeconds) {
    CConvSetting job;
    job.myCnvStartTime = kStart;
    struct Step {
        std::int32_t value;
        double elapsed;
        std::string caption;
    };
    // Bar values 5, 11, 15, 22 of 100 media seconds, one media second per wall-clock second
    // from 11 on: the measurement at 11 is against the job's initial 0 and gives no estimate;
    // the one at 22 (11 more) gives a speed of 1.
    const std::vector<Step> steps = {
        {5, 5, "5秒経過 (5%済み)"},
        {11, 11, "11秒経過 (11%済み)"},
        {15, 15, "15秒経過 (15%済み)"},
        {22, 22, "22秒経過 (22%済み)、" + endText(kStart + 22 + 78) + " 終了予定 (あと1分18秒)"},
        {30, 30, "30秒経過 (30%済み)、" + endText(kStart + 30 + 70) + " 終了予定 (あと1分10秒)"},
    };
    for (const auto &s : steps)
        EXPECT_EQ(SetEstimateConvert(&job, s.value, 100, kStart + s.elapsed), s.caption) << s.value;
    EXPECT_EQ(job.myCnvPrv10sPos, 22);
    EXPECT_DOUBLE_EQ(job.myCnvPrv10sSpeed, 1.0);
}

TEST(ConvertEstimate, EdgeCases) {
    CConvSetting job;
    job.myCnvStartTime = kStart;
    EXPECT_EQ(SetEstimateConvert(&job, 10, 0, kStart + 3), ""); // no duration: empty caption
    EXPECT_EQ(SetEstimateConvert(nullptr, 10, 100, kStart + 3), "");
    EXPECT_EQ(SetEstimateConvert(&job, 37, 120, kStart + 3725), "1時間02分05秒経過 (31%済み)");
    // A speed of exactly 0.1 shows no estimate.
    job.myCnvPrv10sSpeed = 0.1;
    job.myCnvPrv10sPos = 37;
    EXPECT_EQ(SetEstimateConvert(&job, 40, 120, kStart + 60), "1分00秒経過 (33%済み)");
}

} // namespace
