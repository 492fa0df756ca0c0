// The MCA dialog's visual adjustment: the view fitted to the dialog's channel count, the energy axis handed
// over, and the axis and ROIs taken back.
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/core/CoreDeviceFixture.h"

using core_device_test::CoreDeviceTest;
using setup_dialogs::VisualHandover;

namespace {

// Checks the functions that pass the MCA dialog's values to the visual view and back, without
// opening either window. A VisualHandover carries the dialog's side, S().visual the view's side,
// and the spectrum and calibration slope come from S().main. PrepareVisualView refits the view and
// clears the spectra when the channel counts differ, HandOverEnergyAxis decides whether the energy
// axis goes along, and TakeBackFromView returns axis and ROIs. The latter two depend on whether
// the dialog's count is still the one it opened with.
class VisualAdjustmentTest : public CoreDeviceTest {
protected:
    VisualHandover Dialog(int16_t channels, int16_t opened) {
        VisualHandover d;
        d.nTempMcaChannels = channels;
        d.nOldMcaChannels = opened;
        d.nSavedRoiCount = 2;
        d.tSavedRoiTable[0] = {10, 20};
        d.tSavedRoiTable[1] = {30, 40};
        return d;
    }
    core_device_test::RecordingDialog dialog;
};

} // namespace

TEST_F(VisualAdjustmentTest, TheViewFollowsANewChannelCount) {
    struct Case {
        int16_t channels;
        float cpc;
        int16_t ppc, half, last;
    };
    // The view is 512 pixels wide. 4096 channels give 4096 / 512 = 8 channels per column and a
    // last column of 511. With 128 channels the factor is 0.25, so a channel is drawn 512 / 128 =
    // 4 pixels wide, half of that is 2, and the last column is 127.
    const Case cases[] = {{128, 0.25f, 4, 2, 127}, {256, 0.5f, 2, 1, 255}, {4096, 8, 1, 0, 511}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        auto& v = S().visual;
        // 1024 differs from the three counts tested, so each pass is a real change; the values set
        // next are leftovers that the refit must remove.
        v.nVisualChannels = 1024;
        v.nVisualFirstChannel = 100;
        v.nVisualCursorColumn = 30;
        v.nVisualRoiCount = 1;
        S().main.tSpectrum.lData[core::row::Mca][5] = 9;
        ASSERT_TRUE(setup_dialogs::PrepareVisualView(Dialog(c.channels, 1024), dialog));
        EXPECT_EQ(v.nVisualChannels, c.channels);
        EXPECT_EQ(v.nVisualFirstChannel, 0);
        EXPECT_EQ(v.nVisualCursorColumn, 0);
        EXPECT_FLOAT_EQ(v.fVisualChannelsPerColumn, c.cpc);
        EXPECT_EQ(v.nVisualLastChannel, c.channels - 1);
        EXPECT_EQ(v.nVisualPixelsPerChannel, c.ppc);
        EXPECT_EQ(v.nVisualHalfPixelsPerChannel, c.half);
        EXPECT_EQ(v.nVisualLastColumn, c.last);
        // The handover carries two saved ROIs, but they belong to 1024 channels and would mark
        // other places at the new count.
        EXPECT_EQ(v.nVisualRoiCount, 0) << "not the count the dialog opened with";
        EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][5], 0u) << "the spectra are cleared";
    }
}

TEST_F(VisualAdjustmentTest, TheSavedRoisComeBackWithTheOpeningCount) {
    auto& v = S().visual;
    v.nVisualChannels = 2048;
    // The dialog's count equals its opening count, so the saved ROIs still fit; the view is
    // refitted because it stands at 2048.
    ASSERT_TRUE(setup_dialogs::PrepareVisualView(Dialog(1024, 1024), dialog));
    EXPECT_EQ(v.nVisualRoiCount, 2);
    EXPECT_EQ(v.tVisualRoiTable[1], (core::RoiLimits{30, 40}));

    // The view has that count already: nothing changes, nothing is cleared.
    v.nVisualFirstChannel = 100;
    v.nVisualRoiCount = 0;
    S().main.tSpectrum.lData[core::row::Mca][5] = 9;
    // What decides is the view's count against the dialog's, 1024 and 1024. The opening count of
    // 512 plays no part, so first channel 100 and the 9 counts survive.
    ASSERT_TRUE(setup_dialogs::PrepareVisualView(Dialog(1024, 512), dialog));
    EXPECT_EQ(v.nVisualFirstChannel, 100);
    EXPECT_EQ(v.nVisualRoiCount, 0);
    EXPECT_EQ(S().main.tSpectrum.lData[core::row::Mca][5], 9u);
}

TEST_F(VisualAdjustmentTest, OnlineTheAnalysersSpectrumIsClearedAndAFailureStopsTheButton) {
    Connect(devlink::sim::DefaultProfile());
    S().main.tSpectrum.nMcaModel = devlink::model::Zef;
    S().visual.nVisualChannels = 2048;
    ASSERT_TRUE(setup_dialogs::PrepareVisualView(Dialog(1024, 1024), dialog));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()"}));

    // The call before left the view at 1024, where a further call would return early without
    // clearing; 2048 forces the refit again.
    S().visual.nVisualChannels = 2048;
    // A failed clearing online is reported to the dialog as going offline, and the false result
    // tells the button not to open its window.
    faults->FailNext(devlink::Routine::ClearMemory);
    EXPECT_FALSE(setup_dialogs::PrepareVisualView(Dialog(1024, 1024), dialog));
    EXPECT_EQ(dialog.offline, 1);
    // Offline the result of the clearing is not looked at.
    S().visual.nVisualChannels = 2048;
    EXPECT_TRUE(setup_dialogs::PrepareVisualView(Dialog(1024, 1024), dialog));
}

TEST_F(VisualAdjustmentTest, EnergyAxisHandshake) {
    S().main.tSpectrum.fECalActSlope = 0.5f;
    VisualHandover same = Dialog(1024, 1024);
    same.bTemp2EcalState = true;
    setup_dialogs::HandOverEnergyAxis(same);
    EXPECT_TRUE(S().visual.bVisualEnergyAxis);
    // The flag is set when three things hold: the calibration state is on, the slope is not zero
    // and the channel count is unchanged. The two cases below take away the slope and then the
    // unchanged count.
    EXPECT_EQ(same.lTempEnergyChannelFlags, 256);

    S().main.tSpectrum.fECalActSlope = 0;
    setup_dialogs::HandOverEnergyAxis(same);
    EXPECT_EQ(same.lTempEnergyChannelFlags, 0);

    S().main.tSpectrum.fECalActSlope = 0.5f;
    VisualHandover changed = Dialog(2048, 1024);
    changed.bTemp2EcalState = true;
    setup_dialogs::HandOverEnergyAxis(changed);
    EXPECT_FALSE(S().visual.bVisualEnergyAxis);
    EXPECT_EQ(changed.lTempEnergyChannelFlags, 0);

    // Back: only with the count unchanged.
    S().visual.bVisualEnergyAxis = false;
    S().visual.nVisualRoiCount = 1;
    S().visual.tVisualRoiTable[0] = {500, 600};
    // Opened with 1024 channels and now at 2048, this handover keeps its own ROIs and state: the
    // view's ROI is counted in channels of the new size.
    setup_dialogs::TakeBackFromView(changed);
    EXPECT_EQ(changed.nSavedRoiCount, 2);
    EXPECT_TRUE(changed.bTemp2EcalState);
    setup_dialogs::TakeBackFromView(same);
    EXPECT_EQ(same.nSavedRoiCount, 1);
    EXPECT_EQ(same.tSavedRoiTable[0], (core::RoiLimits{500, 600}));
    EXPECT_FALSE(same.bTemp2EcalState);
}
