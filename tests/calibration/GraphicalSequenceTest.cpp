// The graphical calibration's sequence, driven as the window drives it, with the questions answered by a
// script.
#include "calibration/GraphicalSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

using calibration::ECalWorkingCopy;
using calibration::GraphicalSequence;
namespace step = calibration::step;

// Answers the sequence's questions and records what it showed.
struct Script {
    // Used up front to back, one per question, so a test lists the energies in the order the steps
    // ask for them.
    std::deque<float> energies;   // answers of the energy questions
    std::deque<bool> centroid;    // answers of the peak-position questions
    float roiCentroid = 0;        // of the ROI under the cursor
    float cursor = 0;             // the cursor channel
    std::vector<std::string> log; // the questions asked, with the default energy
    std::vector<int> infoStates;  // the step seen by each panel refresh
    QString tip;
    int sounds = 0;
    bool closed = false;
    // Set after construction, because the sequence needs Io() before it exists. It must be set
    // before anything refreshes the panel, since ShowCalibrationInfo reads State() through it.
    GraphicalSequence* sequence = nullptr;

    // The callbacks capture this script by pointer, so it must stay in place and outlive the
    // sequence. The tests declare the script first, and it is therefore destroyed last.
    GraphicalSequence::Io Io() {
        return {.AskEnergy =
                    [this](int point, float current) {
                        // QString::number writes up to six significant digits without trailing
                        // zeros, so a default of 300 is logged as "300".
                        log.push_back("energy " + std::to_string(point) + " from " +
                                      QString::number(double(current)).toStdString());
                        // This expectation does not stop the test, so the lines below still guard
                        // the empty queue: front() on an empty deque is undefined.
                        EXPECT_FALSE(energies.empty());
                        const float e = energies.empty() ? 0.0F : energies.front();
                        if (!energies.empty())
                            energies.pop_front();
                        return e;
                    },
                .AskCentroid =
                    [this](int point) {
                        log.push_back("peak position " + std::to_string(point));
                        // Unlike a missing energy, a missing answer here is no failure and counts
                        // as "Cursor". A question nobody expected shows only in the log.
                        const bool c = centroid.empty() ? false : centroid.front();
                        if (!centroid.empty())
                            centroid.pop_front();
                        return c;
                    },
                .RoiCentroid = [this] { return roiCentroid; },
                .CursorChannel = [this] { return cursor; },
                .Sound = [this] { ++sounds; },
                .ShowTip = [this](const QString& t) { tip = t; },
                .ShowCalibrationInfo = [this] { infoStates.push_back(sequence->State()); },
                .Close = [this] { closed = true; }};
    }
};

ECalWorkingCopy Stored(std::array<float, 3> ch, std::array<float, 3> kev, int points) {
    ECalWorkingCopy c;
    // Written as they stand: no ordering for the stored points.
    calibration::StorePoints(c, ch, kev, 2);
    // Set after StorePoints so that the caller's count stands, such as 3 for a copy with a stored
    // third point.
    c.nTempECalPoints = float(points);
    c.fTempECalActSlope = 3;
    return c;
}

// The points are taken as 661.657, 1460.83 and 59.541 keV but stored as lowest, highest, middle,
// each channel moving with its energy: 119, 2921.7, 1323.4.
TEST(GraphicalSequence, ThreePeaksByCentroidAndCursorAreAcceptedLowestHighestMiddle) {
    Script s;
    GraphicalSequence seq(s.Io(), 4096);
    s.sequence = &seq;
    ECalWorkingCopy copy = Stored({100, 200, 0}, {300, 600, 0}, 2);
    seq.Load(copy);
    EXPECT_EQ(seq.State(), step::AwaitChannel1);
    // Starts with the opposite of the expected value, so the check proves that ResultText writes
    // the flag.
    bool failed = true;
    EXPECT_EQ(seq.ResultText(failed), "Not calculated.");
    EXPECT_FALSE(failed);

    // FirstStep takes the first energy, the F11 that settles channel 1 takes the second, and F5
    // takes the third.
    s.energies = {661.657F, 1460.83F, 59.541F};
    seq.FirstStep();
    EXPECT_EQ(s.tip, "Move cursor to channel 1\rand press F11.");
    EXPECT_EQ(seq.Energies()[0], 661.657F);
    EXPECT_EQ(seq.Channels()[0], 100); // channels stay until taken again
    auto keys = seq.Keys();
    EXPECT_TRUE(keys.ok && keys.esc && keys.vfs && keys.help);
    EXPECT_FALSE(keys.redo || keys.third);

    // Cs-137: the cursor in its ROI, "Centroid".
    s.roiCentroid = 1323.4F;
    // Differs from the centroid 1323.4, so the channel stored at the end tells which of the two
    // was taken.
    s.cursor = 1320;
    s.centroid = {true};
    EXPECT_FALSE(seq.OkKeyPressed(copy));
    EXPECT_EQ(seq.State(), step::AwaitChannel2);
    EXPECT_EQ(s.tip, "Move cursor to channel 2\rand press F11.");
    // K-40 alike.
    s.roiCentroid = 2921.7F;
    s.centroid = {true};
    EXPECT_FALSE(seq.OkKeyPressed(copy));
    EXPECT_EQ(seq.State(), step::TwoPoints);
    EXPECT_EQ(s.tip, "Press F5 to define 3rd point,\rF11 to accept or  F4 to redo.");
    keys = seq.Keys();
    EXPECT_TRUE(keys.redo && keys.third && keys.ok);
    EXPECT_EQ(seq.ResultText(failed).left(4), "E = ");
    // F5 and Am-241, taken at the cursor: "Cursor" chosen in the ROI.
    seq.ThirdPointKeyPressed();
    EXPECT_EQ(seq.State(), step::AwaitChannel3);
    EXPECT_EQ(s.tip, "Move cursor to channel 3\rand press F11.");
    s.roiCentroid = 119.6F;
    s.cursor = 119;
    // With the centroid at 119.6 and the cursor at 119, this answer must lead to a stored channel
    // of exactly 119.
    s.centroid = {false};
    EXPECT_FALSE(seq.OkKeyPressed(copy));
    EXPECT_EQ(seq.State(), step::ThreePoints);
    EXPECT_EQ(s.tip, "Press F11 to accept or  F4 to redo.");
    keys = seq.Keys();
    EXPECT_TRUE(keys.redo && keys.ok);
    EXPECT_FALSE(keys.third);
    EXPECT_EQ(copy.fTempECalManCh1, 100); // nothing written before the acceptance

    // True is returned only for the acceptance; the earlier presses that took a channel returned
    // false.
    EXPECT_TRUE(seq.OkKeyPressed(copy));
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(copy.fTempECalManCh1, 119);
    EXPECT_EQ(copy.fTempECalManCh2, 2921.7F);
    EXPECT_EQ(copy.fTempECalManCh3, 1323.4F);
    EXPECT_EQ(copy.fTempECalManKev1, 59.541F);
    EXPECT_EQ(copy.fTempECalManKev2, 1460.83F);
    EXPECT_EQ(copy.fTempECalManKev3, 661.657F);
    EXPECT_EQ(copy.nTempECalPoints, 3);
    // The order matters too: the energy of point 2 is asked after the peak position of point 1,
    // within the same key press. The defaults 300, 600 and 0 are the stored energies.
    EXPECT_EQ(s.log, (std::vector<std::string>{"energy 1 from 300", "peak position 1", "energy 2 from 600",
                                               "peak position 2", "energy 3 from 0", "peak position 3"}));
}

TEST(GraphicalSequence, APointlessSetRefusesTheAcceptanceUntilRedone) {
    Script s;
    GraphicalSequence seq(s.Io(), 4096);
    s.sequence = &seq;
    ECalWorkingCopy copy = Stored({100, 200, 0}, {300, 600, 0}, 2);
    const ECalWorkingCopy before = copy;
    seq.Load(copy);
    // The third energy answers the question that F4 asks again for point 1.
    s.energies = {300, 600, 100};
    seq.FirstStep();
    s.cursor = 500; // outside every ROI: taken at once
    ASSERT_FALSE(seq.OkKeyPressed(copy));
    // Both points now lie on channel 500 with 300 and 600 keV. The channel difference is zero, so
    // no slope can be formed.
    ASSERT_FALSE(seq.OkKeyPressed(copy)); // the same channel again
    EXPECT_EQ(seq.State(), step::TwoPoints);
    EXPECT_EQ(s.tip, "No meaningful calibration.\r\rPress F4 to redo.");
    bool failed = false;
    EXPECT_EQ(seq.ResultText(failed), "No meaningful calibration.");
    EXPECT_TRUE(failed);
    const auto keys = seq.Keys();
    EXPECT_FALSE(keys.ok);
    EXPECT_TRUE(keys.redo && keys.third);
    // The sequence itself refuses the acceptance, whatever the caller does with the key's enabled
    // state: no close, and the copy keeps its values.
    EXPECT_FALSE(seq.OkKeyPressed(copy));
    EXPECT_FALSE(s.closed);
    EXPECT_EQ(copy.fTempECalManCh1, before.fTempECalManCh1);
    EXPECT_EQ(copy.nTempECalPoints, before.nTempECalPoints);
    // roiCentroid was left at 0, which makes the sequence take the cursor without a question.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "peak position 1"), 0);

    // F4: energy 1 asked again; the panel is refreshed before the step returns to 1.
    s.infoStates.clear();
    seq.RedoKeyPressed();
    // Comparing the whole vector also demands that there is exactly one refresh.
    EXPECT_EQ(s.infoStates, std::vector<int>{step::TwoPoints});
    EXPECT_EQ(seq.State(), step::AwaitChannel1);
    EXPECT_EQ(seq.PointCount(), 2);
    EXPECT_EQ(s.log.back(), "energy 1 from 300");
}

// Loading three stored points still gives a count of 2. The third channel and energy are kept, and
// F5 raises the count to 3 before the new channel is taken.
TEST(GraphicalSequence, AStoredThirdPointStartsGreyedAsTheDefaultOfItsEnergy) {
    Script s;
    GraphicalSequence seq(s.Io(), 4096);
    s.sequence = &seq;
    ECalWorkingCopy copy = Stored({100, 300, 200}, {300, 900, 600}, 3);
    seq.Load(copy);
    EXPECT_EQ(seq.PointCount(), 2);
    EXPECT_EQ(seq.Channels()[2], 200);
    EXPECT_EQ(seq.Energies()[2], 600);
    s.energies = {300, 900, 650};
    seq.FirstStep();
    // Channels 100 and 300 with 300 and 900 keV give a valid line of 3 keV a channel, ready for a
    // third point.
    s.cursor = 100;
    (void)seq.OkKeyPressed(copy);
    s.cursor = 300;
    (void)seq.OkKeyPressed(copy);
    seq.ThirdPointKeyPressed();
    EXPECT_EQ(s.log.back(), "energy 3 from 600");
    EXPECT_EQ(seq.PointCount(), 3);
}

TEST(GraphicalSequence, KeysByStepAndThePanelFormula) {
    struct Case {
        int state;
        bool ok;
        bool redo, third, okKey;
    };
    // While a channel is awaited, F11 takes the cursor and needs no valid result. At two or three
    // points it accepts, so it follows the ok flag, while redo stays on either way.
    const Case cases[] = {
        {step::AwaitChannel1, false, false, false, true}, {step::AwaitChannel2, false, false, false, true},
        {step::AwaitChannel3, false, false, false, true}, {step::TwoPoints, true, true, true, true},
        {step::TwoPoints, false, true, true, false},      {step::ThreePoints, true, true, false, true},
        {step::ThreePoints, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto keys = calibration::KeysOf(c.state, c.ok);
        EXPECT_EQ(keys.redo, c.redo);
        EXPECT_EQ(keys.third, c.third);
        EXPECT_EQ(keys.ok, c.okKey);
        EXPECT_TRUE(keys.help && keys.vfs && keys.esc);
    }
    // The coefficients come as slope, offset, square. A zero gets a plus sign, and the exponent is
    // written without padding, as E+0.
    EXPECT_EQ(calibration::PanelFormula({3, 0, 0}), "E = 3.000 * N + 0.000 + 0.000E+0 * N\u00b2");
    // A negative coefficient turns its operator into a minus and is written as its magnitude: -2.5
    // becomes "- 2.500".
    EXPECT_EQ(calibration::PanelFormula({0.5F, -2.5F, -0.001F}),
              "E = 0.500 * N - 2.500 - 1.000E-3 * N\u00b2");
}

} // namespace
