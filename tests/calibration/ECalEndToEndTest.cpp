// The energy calibration end to end: a LaBr3 detector in front of Am-241, Cs-137, Co-60 and the K-40
// background, a long measurement on the manual clock, ROIs on three peaks whose centroids the inspector types
// into the pairs dialog; the Co-60 lines read back from the calibrated axis, and the calibration found again
// in the analyser after a reconnect. The analyser's ADC has a zero offset and an integral non-linearity, so
// a third point measurably improves on the straight line through two.
#include "calibration/ECal1Window.h"
#include "calibration/ECalWindow.h"
#include "core/EnergyCalibration.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "platform/devlink/SimProfiles.h"
#include "platform/devlink/sim/Physics.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/SetupDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <cmath>

namespace {

using calibration::ECal1Window;
using calibration::ECalWindow;

constexpr double kAm241 = 59.541;
constexpr double kCs137 = 661.657;
constexpr double kK40 = 1460.83;
constexpr double kCo60Low = 1173.2;
constexpr double kCo60High = 1332.5;

class ECalEndToEndTest : public testing_support::SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // The K-40 background strong enough that the detector's own La-138 line next to it does not pull
        // its centroid.
        const auto profiles = devlink::sim::ParseSimSetting(
            QStringLiteral("zef-tolv:detector=labr3:sources=am241+cs137+co60+k40*10"));
        ASSERT_EQ(profiles.size(), 1u);
        StartLastUsed(profiles[0], [this, optimum = profiles[0].pzcOptimum] {
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(650, 0), 0);
            // The pole-zero matched to the preamplifier, so that only the ADC bends the lines' places.
            int16_t zeroOffset = 0;
            ASSERT_EQ(devlink::QORN_SET_PZC_VALUE(int16_t(optimum), zeroOffset), 0);
            clock.Advance(60000);
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 4095), 0);
            // A sweep of 4096 s: the amplitude spectrum grows all through the measurement below.
            ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(4096), 0);
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(10000), 0);
        });
    }
    core::SpectrumRecord& Record() { return S().main.tSpectrum; }

    // The ROI the inspector marks around a line: the line's expected place from the analyser's gain, 1.2
    // FWHM either side, and the centroid of its peak figures.
    double Centroid(double energy) {
        const devlink::sim::AnalogSetup setup = Analyser().Setup();
        const double perKeV = devlink::sim::ChannelsPerKeV(setup);
        const double half = 1.2 * devlink::sim::ResolutionFwhmKeV(setup.detector, energy) * perKeV;
        const auto begin = int16_t(std::lround(energy * perKeV - half));
        const auto end = int16_t(std::lround(energy * perKeV + half));
        const qornfncs::PeakFigures figures =
            qornfncs::ComputePeakInfo(Record().lData[core::row::Mca], begin, end, 4096);
        EXPECT_GT(figures.lArea, 10000) << energy; // a clear peak
        return figures.dCentroid;
    }
    static void Type(QWidget* box, const QString& text) { SetupDialogTest::Type(box, text); }
    static QString ChannelText(double channel) {
        return core::FormatWithPoint(channel, QStringLiteral("0.00"));
    }
};

TEST_F(ECalEndToEndTest, ThreePointsThroughThePairsDialogPlaceCo60WithinTwoKeVAndBeatTwo) {
    // An hour of counting, stopped with F4 (neither remarks nor a file asked for).
    S().core.bPromptToSave = false;
    S().core.bPromptForRemarks = false;
    QTest::keyClick(window.get(), Qt::Key_F4);
    ASSERT_TRUE(S().main.bAcquiring);
    clock.Advance(3600 * 1000);
    QTest::keyClick(window.get(), Qt::Key_F4);
    ASSERT_FALSE(S().main.bAcquiring);

    double am = 0, cs = 0, k = 0;
    Operate<ECalWindow>([&](ECalWindow& d) {
        am = Centroid(kAm241);
        cs = Centroid(kCs137);
        k = Centroid(kK40);
        Click(d.OptionMethod[0]);
        Operate<ECal1Window>([&](ECal1Window& p) {
            const std::array<std::pair<double, double>, 3> points{{{am, kAm241}, {k, kK40}, {cs, kCs137}}};
            if (!p.Check3rdPoint->isChecked())
                Click(p.Check3rdPoint);
            for (size_t i = 0; i < points.size(); ++i) {
                Type(p.TextChannel[i], ChannelText(points[i].first));
                Type(p.ComboEnergy[i], QString::number(points[i].second, 'f', 3));
            }
            Click(p.CommandOk);
        });
        Click(d.CommandECal);
        EXPECT_TRUE(d.CheckUseECal->isChecked());
        Click(d.CommandOk);
    });
    Command("CmdAnalysisECalibration");
    ASSERT_EQ(Record().nECalPoints, 3);
    ASSERT_NE(Record().fECalActSquare, 0);

    // The Co-60 lines read back from the calibrated axis, and from the straight line through Am-241 and K-40.
    const double low = Centroid(kCo60Low);
    const double high = Centroid(kCo60High);
    const double threeLow = core::ChannelToEnergy(float(low)) - kCo60Low;
    const double threeHigh = core::ChannelToEnergy(float(high)) - kCo60High;
    std::array<float, 3> line{};
    const std::array<float, 3> channels{float(am), float(k), 0};
    const std::array<float, 3> energies{float(kAm241), float(kK40), 0};
    ASSERT_TRUE(core::ComputeEnergyCalibration(line, channels, energies, 2, 4096));
    const double twoLow = core::ChannelToEnergyWith(float(low), line) - kCo60Low;
    const double twoHigh = core::ChannelToEnergyWith(float(high), line) - kCo60High;
    std::printf("Co-60 errors, keV: three points %+.2f %+.2f, two points %+.2f %+.2f\n", threeLow, threeHigh,
                twoLow, twoHigh);
    EXPECT_LT(std::fabs(threeLow), 2.0);
    EXPECT_LT(std::fabs(threeHigh), 2.0);
    EXPECT_LT(std::fabs(threeLow), std::fabs(twoLow));
    EXPECT_LT(std::fabs(threeHigh), std::fabs(twoHigh));

    // The analyser keeps the calibration in its user-data words: after a reconnect it is back.
    const std::array<float, 3> before{Record().fECalActSlope, Record().fECalActOffset,
                                      Record().fECalActSquare};
    window.reset();
    core::ResetEnergyCalibrationInMemory(Record());
    Start();
    ASSERT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(Record().nECalPoints, 3);
    EXPECT_FLOAT_EQ(Record().fECalActSlope, before[0]);
    EXPECT_FLOAT_EQ(Record().fECalActOffset, before[1]);
    EXPECT_FLOAT_EQ(Record().fECalActSquare, before[2]);
    EXPECT_NEAR(core::ChannelToEnergy(float(high)), kCo60High, 2.0);
}

} // namespace
