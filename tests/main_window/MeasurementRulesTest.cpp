/*
 * Checks by fixed values how a measurement is started and how it is titled. StartFlags turns the
 * extension port's features into high bits, and StartCode joins them to a number taken from the
 * repeat mode. MeasurementTitle picks the facility code, the start time or a fixed text for a
 * measurement without a start stamp.
 */
#include "main_window/Acquisition.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"

namespace {

using main_window::StartCode;
using main_window::StartFlags;

devlink::McaStateZefEx Parts(uint8_t c, uint8_t e, uint8_t f) {
    devlink::McaStateZefEx ex{};
    ex.byExtPortFeature[2] = c;
    ex.byExtPortFeature[4] = e;
    ex.byExtPortFeature[5] = f;
    return ex;
}

TEST(StartCode, RepeatModeAndTriggerLinesMakeTheStartCode) {
    const int16_t zef = devlink::model::Zef;
    EXPECT_EQ(StartCode(0, StartFlags(zef, Parts(0, 0, 0))), 1);
    EXPECT_EQ(StartCode(100, 0), 1);
    EXPECT_EQ(StartCode(1, 0), 2);
    // Mode 4 alone gives 5; with the 0x8000 that part E adds below, the code is 0x8005, compared
    // as unsigned because the top bit is set.
    EXPECT_EQ(StartCode(4, 0), 5);
    // Part E as "Input 1" in the analyser's repeat mode 4.
    EXPECT_EQ(static_cast<uint16_t>(StartCode(4, StartFlags(zef, Parts(0, 3, 0)))), 0x8005);
    EXPECT_EQ(StartFlags(zef, Parts(2, 2, 10)), 0xE000);
    EXPECT_EQ(StartFlags(zef, Parts(3, 4, 11)), 0x6000);
    EXPECT_EQ(StartFlags(zef, Parts(4, 5, 2)), 0) << "other features start nothing";
    EXPECT_EQ(StartFlags(devlink::model::Kib, Parts(2, 2, 10)), 0) << "a KIB has no extension port";
}

class TitleTest : public testing_support::VeltraTest {};

TEST_F(TitleTest, TheTitleIsTheFacilityCodeOrTheStartTime) {
    // 09:30:00 UTC, the test's time zone.
    const auto stamp = static_cast<int32_t>(qornfncs::GetGTSeconds2());
    const double now = qornfncs::NowAsDateValue();
    EXPECT_EQ(main_window::MeasurementTitle(stamp, QString(), true, now), " [Measurement #093000]");
    // 3725 s are 1 h 2 min 5 s, so 09:30:00 becomes 10:32:05.
    EXPECT_EQ(main_window::MeasurementTitle(stamp + 3725, QString(), true, now), " [Measurement #103205]");
    EXPECT_EQ(main_window::MeasurementTitle(stamp, "K-12", true, now), " [Facility code: K-12]");
    EXPECT_EQ(main_window::MeasurementTitle(stamp, "K-12", false, now), " [Measurement #093000]");
    EXPECT_EQ(main_window::MeasurementTitle(0, "K-12", true, now), " [Unstarted measurement]");
}

} // namespace
