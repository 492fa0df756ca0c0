/*
 * Checks the fit that turns up to three channel and energy pairs into slope, offset and quadratic
 * coefficients, and the conversions that apply such coefficients. Table rows drive the two
 * parameterised suites, and plain tests add what the tables cannot hold, such as a two-element
 * result or a shorter spectrum. The fit hands back two answers, its return value and the
 * coefficients it may have written, and the tests judge them separately. Coefficients are passed
 * in each time, so no test depends on another.
 */
#include "core/EnergyCalibration.h"
#include "tests/support/ParamNames.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using core::ComputeEnergyCalibration;
using core::ECalCoefficients;

// A sentinel that no row expects as a coefficient, so output the fit left untouched can be told
// from output it wrote as zero.
constexpr float kUnset = 12345.0f;

struct FitCase {
    const char* name;
    std::array<float, 3> channels;
    std::array<float, 3> energies;
    // How many leading pairs take part. The elements behind them are filler: the 999s in the
    // one-point rows would spoil the expected slope of 2 if they were read.
    int points;
    bool usable;
    // Separate from usable, because a fit can be stored and still be refused: TwoPointsFalling
    // leaves slope -3 and offset 900 behind while the function returns false.
    bool written;
    ECalCoefficients expected; // slope, offset, quadratic
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FitCase.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class ComputeCalibration : public ::testing::TestWithParam<FitCase> {};

TEST_P(ComputeCalibration, FitsThePoints) {
    const FitCase& c = GetParam();
    ECalCoefficients k{kUnset, kUnset, kUnset};
    EXPECT_EQ(ComputeEnergyCalibration(k, c.channels, c.energies, c.points, 4096), c.usable);
    // A fit that writes nothing must leave all three values exactly as they were, hence the exact
    // comparison. The expected column is not looked at for such rows.
    if (!c.written) {
        EXPECT_EQ(k, (ECalCoefficients{kUnset, kUnset, kUnset}));
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        // The tolerance grows with the coefficient: an expected offset of 900 allows about 0.009,
        // while an expected 0 leaves just the absolute 1e-5.
        EXPECT_NEAR(k[i], c.expected[i], 1e-5 + std::fabs(c.expected[i]) * 1e-5) << "coefficient " << i;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The expected values can be worked out by hand. In ThreePointsQuadratic, 2 * 100 + 0.001 * 100^2
// = 210, and channels 200 and 400 give 440 and 960 likewise. TwoPointsTooFlat has slope 0.5 / 1000
// = 0.0005, which is written but too small to be usable. Unordered points are accepted as long as
// energy rises with channel.
INSTANTIATE_TEST_SUITE_P(
    Points, ComputeCalibration,
    ::testing::Values(
        FitCase{"TwoPoints", {100, 200, 0}, {300, 600, 0}, 2, true, true, {3, 0, 0}},
        FitCase{"TwoPointsWithOffset", {100, 300, 0}, {150, 350, 0}, 2, true, true, {1, 50, 0}},
        FitCase{"TwoPointsEqualChannels", {100, 100, 0}, {300, 600, 0}, 2, false, false, {}},
        FitCase{"TwoPointsTooFlat", {0, 1000, 0}, {0, 0.5f, 0}, 2, false, true, {0.0005f, 0, 0}},
        FitCase{"TwoPointsFalling", {100, 200, 0}, {600, 300, 0}, 2, false, true, {-3, 900, 0}},
        FitCase{"OnePointPairsWithOrigin", {200, 999, 999}, {400, 999, 999}, 1, true, true, {2, 0, 0}},
        FitCase{"OnePointAtChannelZero", {0, 999, 999}, {400, 999, 999}, 1, false, false, {}},
        FitCase{"NoPoints", {100, 200, 0}, {300, 600, 0}, 0, false, false, {}},
        FitCase{"ThreeLinearPoints", {100, 200, 300}, {100, 200, 300}, 3, true, true, {1, 0, 0}},
        FitCase{"ThreePointsQuadratic", {100, 200, 400}, {210, 440, 960}, 3, true, true, {2, 0, 0.001f}},
        FitCase{"ThreePointsUnordered", {300, 100, 200}, {300, 100, 200}, 3, true, true, {1, 0, 0}},
        FitCase{"ThreePointsFallingEnergies", {100, 200, 300}, {300, 200, 100}, 3, false, false, {}},
        FitCase{"ThreePointsMixedOrder", {100, 200, 300}, {100, 300, 200}, 3, false, false, {}},
        FitCase{"ThreePointsNegativeChannel", {-1, 200, 300}, {100, 200, 300}, 3, false, false, {}},
        FitCase{"ThreePointsEqualChannels", {100, 100, 300}, {100, 200, 300}, 3, false, false, {}},
        FitCase{"ThreePointsEqualEnergies", {100, 200, 300}, {100, 100, 300}, 3, false, false, {}},
        // E = -0.001 c^2 + 3 c falls again before channel 4095: written, but not usable.
        FitCase{"ThreePointsBendingBack", {100, 200, 300}, {290, 560, 810}, 3, false, true, {3, 0, -0.001f}},
        FitCase{"ThreePointsNotANumber", {100, kNaN, 300}, {100, 200, 300}, 3, false, false, {}},
        FitCase{"TwoPointsNotANumber", {100, 200, 0}, {kNaN, 600, 0}, 2, false, false, {}}),
    testing_support::PrintedName());

TEST(ComputeCalibrationArrays, TwoElementArrayTakesSlopeAndOffsetOnly) {
    std::array<float, 2> k{kUnset, kUnset};
    const std::array<float, 3> ch{100, 200, 400}, en{210, 440, 960};
    EXPECT_TRUE(ComputeEnergyCalibration(k, ch, en, 3, 4096));
    EXPECT_NEAR(k[0], 2.0f, 1e-5);
    EXPECT_NEAR(k[1], 0.0f, 1e-4);
    // With two points the line through (100, 210) and (200, 440) has slope 230 / 100 = 2.3. The
    // three-point fit above stores 2.0 and has no element in which to leave its quadratic term.
    EXPECT_TRUE(ComputeEnergyCalibration(k, ch, en, 2, 4096));
    EXPECT_NEAR(k[0], 2.3f, 1e-5);
}

TEST(ComputeCalibrationArrays, GradientIsJudgedAtTheLastChannelOfTheSpectrum) {
    // The same bending calibration is fine over a short spectrum.
    ECalCoefficients k{};
    const std::array<float, 3> ch{100, 200, 300}, en{290, 560, 810};
    // The gradient is 3 - 0.002 c: still about 0.95 at channel 1023, but about -5.2 at channel
    // 4095, where the table above expects false.
    EXPECT_TRUE(ComputeEnergyCalibration(k, ch, en, 3, 1024));
}

struct ConversionCase {
    const char* name;
    ECalCoefficients k;
    float channel;
    float energy;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ChannelAndEnergyAgreeBothWays) {
    const ConversionCase& c = GetParam();
    // Each direction is compared with the table and not with the other one, so two errors that
    // cancel out would still show. QuadraticFractional also catches rounding to whole channels:
    // 24.5 + 0.001 * 12.25^2 = 24.650063.
    EXPECT_NEAR(core::ChannelToEnergyWith(c.channel, c.k), c.energy, 1e-3);
    EXPECT_NEAR(core::EnergyToChannelWith(c.energy, c.k), c.channel, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    TwoAndThreePoints, Conversion,
    ::testing::Values(ConversionCase{"LineAtZero", {3, 0, 0}, 0, 0},
                      ConversionCase{"Line", {3, 0, 0}, 220.5f, 661.5f},
                      ConversionCase{"LineWithOffset", {0.5f, 10, 0}, 1000, 510},
                      ConversionCase{"Quadratic", {2, 0, 0.001f}, 400, 960},
                      ConversionCase{"QuadraticWithOffset", {0.3f, 5, 0.0001f}, 1500, 680},
                      ConversionCase{"QuadraticFractional", {2, 0, 0.001f}, 12.25f, 24.650063f}),
    testing_support::PrintedName());

TEST(EnergyToChannel, BelowTheOffsetOrWithoutAChannelIsZero) {
    // The line would put energy 5 at channel -5; the result is held at 0 instead.
    EXPECT_EQ(core::EnergyToChannelWith(5, {1, 10, 0}), 0.0f);
    EXPECT_EQ(core::EnergyToChannelWith(10, {1, 10, 0}), 0.0f);
    EXPECT_EQ(core::EnergyToChannelWith(5, {0, 0, 0}), 0.0f);          // not calibrated
    // This curve peaks at channel 1500 with 4500 - 2250 = 2250, so no channel has energy 5000.
    EXPECT_EQ(core::EnergyToChannelWith(5000, {3, 0, -0.001f}), 0.0f); // above the top of the calibration
    EXPECT_EQ(core::EnergyToChannelWith(std::numeric_limits<float>::quiet_NaN(), {1, 0, 0}), 0.0f);
}

TEST(ChannelSpan, IsTheSameInBothDirections) {
    const ECalCoefficients k{2, 7, 0.001f};
    EXPECT_FLOAT_EQ(core::ChannelSpanToEnergyWith(10, 5, k), core::ChannelSpanToEnergyWith(5, 10, k));
    // The offset 7 cancels out of a span: 2 * (10 - 5) = 10 from the slope and 0.001 * (100 - 25)
    // = 0.075 from the quadratic term.
    EXPECT_NEAR(core::ChannelSpanToEnergyWith(5, 10, k), 0.075f + 10.0f, 1e-5);
}

} // namespace
