// The DAC offset window against simulated analysers: the automatic search finds the baseline for both
// polarities and the hardware versions' step factors, the keys step the offset, Esc puts it back.
#include "amplifier/HistogramWindow.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "tests/support/SetupDialogFixture.h"

#include <QLabel>

#include <cstdlib>

namespace {

using amplifier::HistogramWindow;
using devlink::Routine;

class HistogramWindowTest : public testing_support::SetupDialogTest {
protected:
    // Builds the window directly on the main window instead of going through the amplifier dialog.
    // The operation must be registered first, because ShowModal returns only when the window has
    // closed.
    void OpenWith(const std::function<void(HistogramWindow&)>& drive) {
        Operate<HistogramWindow>(drive);
        HistogramWindow histogram(window.get());
        (void)histogram.ShowModal();
    }
    // Runs the search to its end on the manual clock; the number of ticks it took.
    int Search(HistogramWindow& h) {
        QTest::keyClick(&h, Qt::Key_F10);
        EXPECT_TRUE(h.Searching());
        EXPECT_EQ(h.LabelFunctionButtons[7]->text(), "Stop");
        int ticks = 0;
        // Time moves only when the test advances the clock, and the timer handler is called by
        // hand. The limit of 60 turns a search that does not end into a failed check instead of a
        // hang.
        while (h.Searching() && ticks < 60) {
            clock.Advance(50);
            h.TimerComm_Timer();
            ++ticks;
        }
        EXPECT_FALSE(h.Searching());
        EXPECT_EQ(h.LabelFunctionButtons[7]->text(), "Auto");
        return ticks;
    }
    // Reads the histogram straight from the analyser, bypassing the window's own data. The result
    // is a bin index; the ADC value behind it is about first + bin * width.
    static int PeakBin(int16_t first, int16_t width) {
        std::array<int32_t, 256> bins{};
        EXPECT_EQ(devlink::QORN_QUERY_HISTOGRAM(first, width, bins.data()), 0);
        return amplifier::PeakOf(bins).bin;
    }
};

TEST_F(HistogramWindowTest, SearchFindsTheBaseline) {
    struct Case {
        const char* what;
        devlink::sim::Profile profile;
        // Distance of the starting offset from the ideal one; a negative number starts below it.
        int startFromIdeal;
        int fineTolerance; // ADC values: half a DAC step
    };
    auto profile = [](devlink::Edition edition, int16_t hardware, bool positive) {
        devlink::sim::Profile p = devlink::sim::ZefProfile(edition);
        // Zero keeps the hardware version that the edition's profile already has.
        if (hardware)
            p.hardwareVersion = uint16_t(hardware);
        p.positiveSignals = positive;
        return p;
    };
    using devlink::Edition;
    const std::vector<Case> cases = {
        {"0x1001 positive, far above", profile(Edition::Tolv, 0, true), 2500, 1},
        {"0x1001 positive, below", profile(Edition::Tolv, 0, true), -900, 1},
        {"0x1001 negative", profile(Edition::Tolv, 0, false), 1200, 1},
        {"0x0900 positive", profile(Edition::Sorn, 0, true), 150, 12},
        {"0x0900 negative", profile(Edition::Sorn, 0, false), -60, 12},
        {"0x1100 positive", profile(Edition::Tolv, 0x1100, true), 40, 64},
        {"0x1100 negative, out of range", profile(Edition::Tolv, 0x1100, false), -200, 64},
    };
    for (const Case& c : cases) {
        const bool positive = c.profile.positiveSignals;
        const uint16_t serial = c.profile.serialNumber;
        // The ideal offset depends on the serial number: for serial 100 it is 5230 + 3 = 5233 with
        // positive signals and 11410 - 11 = 11399 with negative ones.
        const int ideal = positive ? 5230 + serial % 97 : 11410 - serial % 89;
        StartLastUsed(c.profile,
                      [&] { ASSERT_EQ(devlink::QORN_SET_OFFSET_DAC(int16_t(ideal + c.startFromIdeal)), 0); });
        ASSERT_TRUE(core::QueryDeviceStatus(*window));
        // Remembered because the search must leave the latency timer as it found it, which is
        // checked after the window has closed.
        int32_t latency = 0;
        (void)devlink::GET_CURRENT_LATENCY_TIMER(latency);
        OpenWith([&](HistogramWindow& h) {
            const int ticks = Search(h);
            EXPECT_LE(ticks, 40) << c.what;
            // At a width of 64, bin 25 covers 1600 to 1663 and bin 230 covers 14720 to 14783.
            const int target = positive ? 25 : 230;
            EXPECT_NEAR(PeakBin(0, 64), target, 1) << c.what;
            // The same peak at one value per bin: 1510 + 128 = 1638 and 14617 + 128 = 14745, both
            // inside the coarse bins above. One extra bin is allowed beyond the case's tolerance.
            EXPECT_NEAR(PeakBin(positive ? 1510 : 14617, 1), 128, c.fineTolerance + 1) << c.what;
            EXPECT_EQ(h.LabelOffset[1]->text().toInt(), S().main.tSpectrum.tMcaStateZef.nOffsetDac);
            QTest::keyClick(&h, Qt::Key_Escape);
        });
        devlink::McaStateZef zef{};
        // Asked of the analyser itself, so a restore that reached only the program's record would
        // not pass.
        ASSERT_EQ(devlink::QORN_QUERY_STATEZEF(zef), 0);
        EXPECT_EQ(zef.nOffsetDac, ideal + c.startFromIdeal) << c.what << ": Esc puts the offset back";
        int32_t after = 0;
        (void)devlink::GET_CURRENT_LATENCY_TIMER(after);
        EXPECT_EQ(after, latency) << c.what;
        window.reset();
    }
}

TEST_F(HistogramWindowTest, KeysStepTheOffsetAndTheView) {
    // Starting at offset 0 puts the downward keys at their limit: F2 and F3 still send, but both
    // send 0.
    StartLastUsed(devlink::sim::DefaultProfile(), [] { ASSERT_EQ(devlink::QORN_SET_OFFSET_DAC(0), 0); });
    ASSERT_TRUE(core::QueryDeviceStatus(*window));
    OpenWith([&](HistogramWindow& h) {
        EXPECT_EQ(h.windowTitle(), "DAC offset adjustment");
        EXPECT_EQ(h.LabelXScale[0]->text(), "0");
        EXPECT_EQ(h.LabelXScale[1]->text(), "16383");
        EXPECT_FALSE(h.CommandFunctionButton[6]->isEnabled()) << "F8 at width 64";
        injector->ClearLog();
        QTest::keyClick(&h, Qt::Key_F2);
        QTest::keyClick(&h, Qt::Key_F3);
        EXPECT_EQ(Calls({Routine::SetOffsetDac}),
                  (std::vector<std::string>{"QORN_SET_OFFSET_DAC(0)", "QORN_SET_OFFSET_DAC(0)"}));
        QTest::keyClick(&h, Qt::Key_F5);
        QTest::keyClick(&h, Qt::Key_F4);
        // F5 adds 8 and F4 adds 1.
        EXPECT_EQ(h.LabelOffset[1]->text(), "9");
        QTest::keyClick(&h, Qt::Key_F7);
        EXPECT_EQ(h.nHistogramBinWidth, 32);
        EXPECT_EQ(h.LabelXScale[0]->text(), "832");
        // 256 bins of 32 values starting at 832 end at 832 + 8192 - 1 = 9023.
        EXPECT_EQ(h.LabelXScale[1]->text(), QString::number(832 + 256 * 32 - 1));
        QTest::keyClick(&h, Qt::Key_F8);
        EXPECT_EQ(h.nHistogramFirst, 0);
        QTest::keyClick(&h, Qt::Key_F11);
    });
    EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nOffsetDac, 9) << "OK keeps the offset";
}

TEST_F(HistogramWindowTest, AFailedReadTakesTheWindowOffline) {
    StartLastUsed(devlink::sim::DefaultProfile());
    ASSERT_TRUE(core::QueryDeviceStatus(*window));
    // Armed right before the window is built, so its first histogram read fails. No operation is
    // registered, as ShowModal must return without showing anything.
    injector->FailNext(Routine::QueryHistogram);
    HistogramWindow h(window.get());
    EXPECT_EQ(h.ShowModal(), QDialog::Rejected) << "the window is not shown";
    EXPECT_FALSE(S().core.bMcaOnline);
}

} // namespace
