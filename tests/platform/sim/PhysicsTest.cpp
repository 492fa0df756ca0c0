/*
 * Checks the simulated detector, amplifier and ADC by comparing computed spectra with closed
 * formulas and with the shape a real spectrum has. Most tests take the setup from Reference,
 * change a few fields and hand it to ComputeModel, which returns the expected rate of each
 * channel. Small helpers then read areas, centroids and widths from those rates, much as an
 * analyser would, and the results are held against PeakChannel and FwhmChannels. Random numbers
 * enter just in the last tests, where fixed seeds make every run repeat.
 */
#include "platform/devlink/sim/Physics.h"
#include "tests/support/ParamNames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>

using namespace devlink::sim;

namespace {

// Energy of the Cs-137 gamma line in keV, the peak that most tests measure.
constexpr double kCs = 661.657;

// A detector at its operating voltage, optimum shaping and pole-zero, with Cs-137 in front of it.
AnalogSetup Reference(DetectorType detector = DetectorType::NaI, int channels = 4096) {
    AnalogSetup s;
    s.detector = detector;
    s.sources = {{Source::Cs137, 1.0}};
    s.adcChannels = channels;
    // The upper level has to follow the channel count, or it would cut the spectrum at the wrong
    // place; tests that change adcChannels later set both.
    s.upperLevel = channels - 1;
    s.coarseGain = 10;
    s.fineGain = 1.0;
    // With both voltages equal the photomultiplier gain factor is 1. The gain cases below expect
    // (high voltage / operating voltage)^7 otherwise.
    s.operatingVoltage = 700;
    s.highVoltage = 700;
    s.shapingTimeUs = OptimumShapingTimeUs(detector);
    return s;
}

// The width expected from detector and energy alone. Broadening by shaping or pole-zero mismatch
// is not in it, so tests of those effects measure the width from the rates instead.
double FwhmChannels(const AnalogSetup& s, double energy) {
    return ResolutionFwhmKeV(s.detector, energy) * ChannelsPerKeV(s);
}

// Adds the whole channels between the two bounds, both included, clipped to the spectrum: 99.2 to
// 101.8 adds channels 100 and 101. When `from` lies above `to` the result is 0, which the
// pole-zero test relies on.
double Sum(const std::vector<double>& rate, double from, double to) {
    double sum = 0;
    for (int c = std::max(0, int(std::ceil(from))); c <= std::min(int(rate.size()) - 1, int(to)); ++c)
        sum += rate[size_t(c)];
    return sum;
}

// Rate-weighted mean channel with no background taken off, so a sloping continuum pulls it a
// little. The window is not clipped: it must lie inside the spectrum and hold some rate.
double Centroid(const std::vector<double>& rate, double center, double halfWidth) {
    double sum = 0, moment = 0;
    for (int c = int(std::ceil(center - halfWidth)); c <= int(center + halfWidth); ++c) {
        sum += rate[size_t(c)];
        moment += c * rate[size_t(c)];
    }
    return moment / sum;
}

// Full width at half maximum of the peak nearest `center`, from the rates with linear interpolation.
double MeasuredFwhm(const std::vector<double>& rate, double center, double searchHalfWidth) {
    auto at = [&](int c) { return rate[size_t(c)]; };
    // The search begins at the expected channel and moves to the highest one in the window, since
    // the true top may lie a few channels away.
    int top = int(center);
    for (int c = int(center - searchHalfWidth); c <= int(center + searchHalfWidth); ++c)
        if (at(c) > at(top))
            top = c;
    const double half = at(top) / 2;
    int lo = top;
    // Walks down the flank while the rate stays above half. There is no bounds check, so the peak
    // has to fall to half its height within the spectrum on both sides.
    while (at(lo - 1) > half)
        --lo;
    int hi = top;
    while (at(hi + 1) > half)
        ++hi;
    // Places the crossing between the last channel above half and its neighbour. With half = 50,
    // at(lo) = 60 and at(lo - 1) = 40 the left edge is lo - 10 / 20 = lo - 0.5. The divisor cannot
    // be zero, as one rate is above half and the other is not.
    const double left = lo - (at(lo) - half) / (at(lo) - at(lo - 1));
    const double right = hi + (at(hi) - half) / (at(hi) - at(hi + 1));
    return right - left;
}

} // namespace

TEST(SimPhysics, ReferenceSetupPutsCs137NearChannel1400) {
    EXPECT_NEAR(PeakChannel(Reference(), kCs), 1400, 1);
    // The scale is linear without ADC errors: 1400 / 661.657 x 1460.82 = 3090.95.
    EXPECT_NEAR(PeakChannel(Reference(), 1460.82), 3091, 2);
}

// The ADC's zero offset and integral non-linearity: a peak of energy E lies at
// offset x N / 4096 + x + k x^2 / N, x = 1400 / 661.657 x coarse / 10 x fine x N / 4096 x E.
struct AdcCase { // on a germanium detector, whose narrow peaks give exact centroids
    DetectorType detector;
    int channels;
    // The offset is given in channels of a 4096-channel spectrum, so 4.5 becomes 18 at 16384
    // channels. k is relative to full scale: 0.003 adds 12.288 channels at the top of 4096.
    double coarse, fine, offset, k;
};

void PrintTo(const AdcCase& c, std::ostream* os) {
    *os << c.channels << " channels, gain " << c.coarse << " x " << c.fine << ", offset " << c.offset
        << ", non-linearity " << c.k;
}

// Net centroid of the peak at `center`: a straight background between the ends of +-3 FWHM taken off, as an
// analyser's centroid readout does.
double NetCentroid(const std::vector<double>& rate, double center, double fwhm) {
    // Neither end is clipped, so callers must make sure that three FWHM fit on both sides of the
    // peak.
    const int first = int(std::floor(center - 3 * fwhm)), last = int(std::ceil(center + 3 * fwhm));
    const double left = rate[size_t(first)], right = rate[size_t(last)];
    double net = 0, moment = 0;
    for (int c = first; c <= last; ++c) {
        // Takes off the straight line between the two end channels, which leaves zero net rate at
        // both ends and keeps a sloping continuum from shifting the centroid.
        const double n = rate[size_t(c)] - (left + (right - left) * (c - first) / (last - first));
        net += n;
        moment += n * c;
    }
    return moment / net;
}

class SimPhysicsAdc : public testing::TestWithParam<AdcCase> {};

TEST_P(SimPhysicsAdc, PeaksLieAtGainTimesEnergyPlusOffsetPlusTheQuadraticTerm) {
    const AdcCase& a = GetParam();
    AnalogSetup s = Reference(a.detector, a.channels);
    s.sources = {{Source::Am241, 1.0}, {Source::Cs137, 1.0}, {Source::Co60, 1.0}};
    s.coarseGain = a.coarse;
    s.fineGain = a.fine;
    s.adcZeroOffset = a.offset;
    s.adcNonLinearity = a.k;
    // The cut scales with the channel count and so stays at 2 % of full scale: about 82 channels
    // of 4096 and 328 of 16384.
    s.threshold = 0.02 * a.channels;
    const SpectrumModel m = ComputeModel(s);
    const double n = a.channels;
    for (double e : {59.541, 661.657, 1173.228, 1332.492}) {
        const double x = 1400 / 661.657 * a.coarse / 10 * a.fine * n / 4096 * e;
        // For offset 3.5 and k 0.003 at 4096 channels and gain 10, the Cs-137 line has x = 1400
        // and lands at 3.5 + 1400 + 0.003 x 1400^2 / 4096 = 1404.94.
        const double expected = a.offset * n / 4096 + x + a.k * x * x / n;
        // PeakChannel is a formula and must agree almost to rounding; the centroid read from the
        // spectrum below gets a wider tolerance.
        EXPECT_NEAR(PeakChannel(s, e), expected, 1e-9 * expected) << e << " keV";
        const double fwhm = FwhmChannels(s, e);
        // Skips peaks whose window runs off the top. With 1024 channels and gain 20 x 0.9 the 1173
        // keV line would lie near channel 1120, past the end.
        if (expected + 3 * fwhm < n) {
            EXPECT_NEAR(NetCentroid(m.rate, expected, fwhm), expected, std::max(0.05, 0.01 * fwhm))
                << e << " keV";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, SimPhysicsAdc,
                         testing::Values(AdcCase{DetectorType::HPGe, 4096, 10, 1.0, 0, 0},
                                         AdcCase{DetectorType::HPGe, 4096, 10, 1.0, 3.5, 0.003},
                                         AdcCase{DetectorType::HPGe, 4096, 5, 1.3, 1.5, 0.003},
                                         AdcCase{DetectorType::HPGe, 16384, 10, 1.0, 4.5, 0.003},
                                         AdcCase{DetectorType::HPGe, 1024, 20, 0.9, -2, 0.005}),
                         testing_support::PrintedName());

TEST(SimPhysics, TheAdcTransferMovesTheWholeSpectrumNotOnlyThePeaks) {
    // With the ADC's errors, everything below channel C is what an ideal ADC puts below the ideal amplitude
    // that lands at C: the Compton continuum, backscatter and X-rays move with the peaks.
    AnalogSetup ideal = Reference();
    ideal.sources = {{Source::Cs137, 0.1}, {Source::K40Background, 1.0}};
    AnalogSetup real = ideal;
    real.adcZeroOffset = 3.0;
    real.adcNonLinearity = 0.003;
    const std::vector<double> a = ComputeModel(ideal).rate, b = ComputeModel(real).rate;
    std::vector<double> below(a.size() + 1, 0.0); // below[c]: everything under c - 0.5
    // A running sum, so that the rate below any channel border can be read with one lookup.
    for (size_t c = 0; c < a.size(); ++c)
        below[c + 1] = below[c] + a[c];
    // Channel c reaches from c - 0.5 to c + 0.5. An edge of 100.5 gives u = 101, and below[101]
    // holds channels 0 to 100 in full; an edge inside a channel takes the matching share of its
    // rate.
    const auto idealBelow = [&](double edge) { // linear between channel borders
        const double u = edge + 0.5;
        const auto i = size_t(std::floor(u));
        return below[i] + (u - double(i)) * (below[i + 1] - below[i]);
    };
    double sum = 0;
    for (int c = 0; c < 3900; ++c) {
        sum += b[size_t(c)];
        // Compares at every hundredth channel from 150 to 3850, while the sum itself runs over all
        // channels in between.
        if (c % 100 == 50 && c > 100) {
            // The upper border of channel c is carried back through the ADC's errors to the ideal
            // amplitude that lands there. Both spectra must hold the same rate below that point.
            const double expected = idealBelow(AdcLinearChannel(real, c + 0.5));
            ASSERT_NEAR(sum, expected, 2e-3 * expected) << "below channel " << c;
        }
    }
    // The two transfer functions must undo each other, or the comparison above would look at the
    // wrong ideal channel.
    EXPECT_NEAR(AdcLinearChannel(real, AdcChannel(real, 2345.6)), 2345.6, 1e-9);
}

TEST(SimPhysics, AThreePointCalibrationBeatsATwoPointOneOnTheSimulatedAdc) {
    AnalogSetup s = Reference(DetectorType::HPGe);
    s.sources = {{Source::Am241, 1.0}, {Source::Cs137, 1.0}, {Source::Co60, 1.0}};
    s.threshold = 60;
    s.adcZeroOffset = AdcZeroOffsetForSerial(4315);
    s.adcNonLinearity = kSimulatedAdcNonLinearity;
    const SpectrumModel m = ComputeModel(s);
    // Centroids come from the computed spectrum and not from PeakChannel, so the calibration sees
    // the same readings as a user would.
    const auto centroid = [&](double e) {
        return NetCentroid(m.rate, PeakChannel(s, e), FwhmChannels(s, e));
    };
    const double am = centroid(59.541), cs = centroid(661.657), co1 = centroid(1173.228),
                 co2 = centroid(1332.492);
    // Energy from channel through Am-241 and Co-60 (1332 keV): a straight line.
    const double slope = (1332.492 - 59.541) / (co2 - am);
    // Cs-137 takes no part in either fit, so its error shows how good each one is. The quadratic
    // term bows the scale by about 0.003 / 4096 x 1274 x 1419 = 1.3 channels between Am-241 and
    // Co-60, or 0.6 keV at Cs-137.
    const double twoPoint = 59.541 + slope * (cs - am);
    // Through Am-241 and both Co-60 lines: a parabola (Lagrange form).
    const auto parabola = [&](double c) {
        // Each term equals its own line's energy at that line's centroid and vanishes at the other
        // two, so the curve passes through all three points. A small error remains because the
        // inverse of a quadratic is not itself a parabola.
        return 59.541 * (c - co1) * (c - co2) / ((am - co1) * (am - co2)) +
               1173.228 * (c - am) * (c - co2) / ((co1 - am) * (co1 - co2)) +
               1332.492 * (c - am) * (c - co1) / ((co2 - am) * (co2 - co1));
    };
    const double threePoint = parabola(cs);
    EXPECT_GT(std::abs(twoPoint - 661.657), 0.4) << "keV: the quadratic term's bow";
    EXPECT_LT(std::abs(threePoint - 661.657), 0.1) << "keV";
    EXPECT_GT(std::abs(twoPoint - 661.657), 5 * std::abs(threePoint - 661.657));
}

TEST(SimPhysics, TheSimulatedAdcOffsetIsAFewChannelsFixedBySerialNumber) {
    for (uint32_t serial : {0u, 1187u, 2544u, 3120u, 4315u, 5021u, 6107u, 65535u}) {
        const double offset = AdcZeroOffsetForSerial(serial);
        EXPECT_GE(offset, 1.5);
        EXPECT_LE(offset, 4.5);
        // A second call with the same serial number must give the same offset, so the value cannot
        // depend on earlier calls.
        EXPECT_EQ(offset, AdcZeroOffsetForSerial(serial));
    }
    EXPECT_NE(AdcZeroOffsetForSerial(1187), AdcZeroOffsetForSerial(2544));
    EXPECT_DOUBLE_EQ(kSimulatedAdcNonLinearity * 4096, 12.288) << "channels added at the top of 4096";
}

struct GainCase {
    std::string name;
    DetectorType detector;
    // Applied to the detector's reference setup after its peak channel has been read.
    std::function<void(AnalogSetup&)> change;
    double factor; // peak channel relative to the detector's reference setup
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

class SimPhysicsGain : public testing::TestWithParam<GainCase> {};

TEST_P(SimPhysicsGain, PeakChannelFollowsTheGainAndTheSpectrumAgrees) {
    const GainCase& g = GetParam();
    AnalogSetup s = Reference(g.detector);
    // Must be read before the change, as both use the same setup object.
    const double reference = PeakChannel(s, kCs);
    g.change(s);
    s.threshold = 30; // above the amplifier noise
    const double peak = PeakChannel(s, kCs);
    // The tolerance is relative to the reference peak, not to the expected one, so it does not
    // shrink to zero for the cases with factor 0.
    EXPECT_NEAR(peak, g.factor * reference, 1e-9 * reference);
    const SpectrumModel m = ComputeModel(s);
    ASSERT_EQ(m.rate.size(), size_t(s.adcChannels));
    // Factor 0 means that the detector gives no pulses, so there is no peak left to measure.
    if (g.factor == 0) {
        EXPECT_EQ(m.inputRate, 0);
        return;
    }
    const double fwhm = FwhmChannels(s, kCs);
    // This centroid still includes the continuum under the peak, hence a tolerance of 0.15 FWHM.
    EXPECT_NEAR(Centroid(m.rate, peak, 1.2 * fwhm), peak, 0.15 * fwhm);
    EXPECT_NEAR(MeasuredFwhm(m.rate, peak, fwhm), fwhm, 0.06 * fwhm);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimPhysicsGain,
    testing::Values(
        GainCase{"CoarseGainDoubles", DetectorType::NaI, [](AnalogSetup& s) { s.coarseGain = 20; }, 2},
        GainCase{"FineGain", DetectorType::NaI, [](AnalogSetup& s) { s.fineGain = 1.5; }, 1.5},
        GainCase{"GainCorrection", DetectorType::NaI, [](AnalogSetup& s) { s.gainCorrection = 0.97; }, 0.97},
        GainCase{"MoreChannels", DetectorType::NaI,
                 [](AnalogSetup& s) {
                     // Twice the channels over the same amplitude range put each energy at twice
                     // the channel number.
                     s.adcChannels = 8192;
                     s.upperLevel = 8191;
                 },
                 2},
        GainCase{"FewerChannels", DetectorType::NaI,
                 [](AnalogSetup& s) {
                     s.adcChannels = 1024;
                     s.upperLevel = 1023;
                 },
                 0.25},
        GainCase{"HighVoltageTenPercentLow", DetectorType::NaI, [](AnalogSetup& s) { s.highVoltage = 630; },
                 std::pow(0.9, 7)},
        GainCase{"HighVoltageFivePercentHighOnLaBr3", DetectorType::LaBr3,
                 [](AnalogSetup& s) { s.highVoltage = 735; }, std::pow(1.05, 7)},
        GainCase{"PhotomultiplierFarBelowOperating", DetectorType::CsI,
                 [](AnalogSetup& s) { s.highVoltage = 200; }, 0},
        GainCase{"GermaniumBiasOnlyNeedsToBeOn", DetectorType::HPGe,
                 [](AnalogSetup& s) {
                     // The factor of 4 comes from the channel count alone: 16384 against 4096. A
                     // bias of 400 V out of 700 V does not change the gain of germanium, whereas
                     // 300 V, less than half, gives no signal in the next case.
                     s.adcChannels = 16384;
                     s.upperLevel = 16383;
                     s.highVoltage = 400;
                 },
                 4},
        GainCase{"GermaniumBelowHalfBias", DetectorType::HPGe, [](AnalogSetup& s) { s.highVoltage = 300; },
                 0},
        GainCase{"CdZnTeBiasAboveOperating", DetectorType::CdZnTe,
                 [](AnalogSetup& s) { s.highVoltage = 800; }, 1}),
    testing_support::PrintedName());

struct ResolutionCase {
    DetectorType detector;
    double minPercent, maxPercent; // FWHM at 662 keV
};

const char* Name(DetectorType d) {
    // The enumerator's value is the index, so the order here must match DetectorType.
    static const char* const names[] = {"NaI", "LaBr3", "CsI", "CdZnTe", "HPGe"};
    return names[int(d)];
}

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << Name(c.detector);
}

class SimPhysicsResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(SimPhysicsResolution, PeakWidthMatchesTheDetector) {
    const ResolutionCase& r = GetParam();
    const double percent = 100 * ResolutionFwhmKeV(r.detector, kCs) / kCs;
    EXPECT_GE(percent, r.minPercent);
    EXPECT_LE(percent, r.maxPercent);
    // Measured on the expected rates, fine enough that even germanium spans several channels.
    const AnalogSetup s = Reference(r.detector, 16384);
    const SpectrumModel m = ComputeModel(s);
    // Germanium at 0.2 % has about 1.3 keV FWHM, some 11 channels of 16384. With 4096 channels it
    // would be fewer than 3, too coarse for the interpolation.
    const double fwhm = FwhmChannels(s, kCs);
    EXPECT_NEAR(MeasuredFwhm(m.rate, PeakChannel(s, kCs), fwhm), fwhm, 0.04 * fwhm);
}

INSTANTIATE_TEST_SUITE_P(Detectors, SimPhysicsResolution,
                         testing::Values(ResolutionCase{DetectorType::NaI, 6.8, 7.2},
                                         ResolutionCase{DetectorType::CsI, 6.5, 7.0},
                                         ResolutionCase{DetectorType::LaBr3, 2.8, 3.2},
                                         ResolutionCase{DetectorType::CdZnTe, 1.8, 2.2},
                                         ResolutionCase{DetectorType::HPGe, 0.18, 0.23}),
                         testing_support::PrintedName());

TEST(SimPhysics, ScintillatorsWidenAsRootEnergyAndSemiconductorsAsRootOfLinear) {
    // Purely statistical spread: FWHM grows with the root of the energy, so the expected ratio is
    // sqrt(1332.5 / 661.657) = 1.419.
    for (DetectorType d : {DetectorType::NaI, DetectorType::CsI, DetectorType::LaBr3})
        EXPECT_NEAR(ResolutionFwhmKeV(d, 1332.5) / ResolutionFwhmKeV(d, kCs), std::sqrt(1332.5 / kCs), 1e-9);
    for (DetectorType d : {DetectorType::CdZnTe, DetectorType::HPGe}) {
        auto square = [d](double e) { return std::pow(ResolutionFwhmKeV(d, e), 2); };
        // The squared width is a straight line in energy, so equal energy steps must give equal
        // differences. The three energies are 1024, 661.657 and 299.314 keV, each 362.343 keV
        // apart.
        EXPECT_NEAR(square(1024) - square(kCs), square(kCs) - square(2 * kCs - 1024), 1e-9);
        EXPECT_GT(square(0), 0); // electronic noise stays at zero energy
    }
    // HPGe at 1332 keV as its makers quote it.
    EXPECT_NEAR(ResolutionFwhmKeV(DetectorType::HPGe, 1332.5), 1.8, 0.1);
}

TEST(SimPhysics, GermaniumAndCdZnTeCountLessThanNaIAndCdZnTeLeast) {
    auto peakArea = [](DetectorType d) {
        const AnalogSetup s = Reference(d, 16384);
        // The window follows each detector's own width, so narrow and broad peaks are summed over
        // the same share of their shape.
        const double fwhm = FwhmChannels(s, kCs);
        return Sum(ComputeModel(s).rate, PeakChannel(s, kCs) - 1.5 * fwhm, PeakChannel(s, kCs) + 1.5 * fwhm);
    };
    const double nai = peakArea(DetectorType::NaI);
    EXPECT_GT(nai, 1000);
    EXPECT_LT(peakArea(DetectorType::HPGe), 0.6 * nai);
    EXPECT_LT(peakArea(DetectorType::CdZnTe), 0.05 * nai);
}

TEST(SimPhysics, Cs137OnNaILooksLikeACs137Spectrum) {
    AnalogSetup s = Reference();
    const SpectrumModel m = ComputeModel(s);
    const double g = ChannelsPerKeV(s);
    // Rate per keV, averaged over ten channels on either side of the energy. That is roughly 10
    // keV in all, narrow enough to tell the spectrum's features apart.
    auto perKeV = [&](double e) { return Sum(m.rate, g * e - 10, g * e + 10) / (21 / g); };
    const double peak = perKeV(kCs);
    // Compton edge at 477 keV, backscatter bump near 184 keV above the continuum around it, Ba X-rays at 32
    // keV.
    EXPECT_GT(perKeV(440), 3 * perKeV(540));
    // The backscatter bump is compared with the continuum on both sides, at 120 and at 270 keV, so
    // a mere slope would not pass.
    EXPECT_GT(perKeV(184), 1.5 * perKeV(120));
    EXPECT_GT(perKeV(184), 1.5 * perKeV(270));
    EXPECT_GT(perKeV(32), 5 * perKeV(60));
    const double peakToCompton = peak / perKeV(370);
    EXPECT_GT(peakToCompton, 5);
    EXPECT_LT(peakToCompton, 15);
    EXPECT_NEAR(m.inputRate, 5000, 1500);
}

struct CutCase {
    int lowerLevel, upperLevel;
    double threshold;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << "LLD " << c.lowerLevel << " ULD " << c.upperLevel << " threshold " << c.threshold;
}

class SimPhysicsCuts : public testing::TestWithParam<CutCase> {};

TEST_P(SimPhysicsCuts, NothingOutsideTheWindowAndTheInputRateUntouchedByTheDiscriminators) {
    const CutCase& k = GetParam();
    AnalogSetup s = Reference();
    // Puts pulses far above the Cs-137 peak, since the check below expects every channel of the
    // window to hold some rate, even up to 4095.
    s.sources.push_back({Source::K40Background, 1.0});
    s.threshold = k.threshold;
    // Read with the threshold already in place, because the threshold does lower the input rate;
    // just the two discriminator levels may leave it unchanged.
    const double uncutInput = ComputeModel(s).inputRate;
    s.lowerLevel = k.lowerLevel;
    s.upperLevel = k.upperLevel;
    const SpectrumModel m = ComputeModel(s);
    // The higher of the two lower cuts decides. With level 300 and threshold 400.5 the first open
    // channel is 401.
    const double from = std::max<double>(k.lowerLevel, k.threshold);
    for (int c = 0; c < s.adcChannels; ++c) {
        const bool inside = c >= from && c <= k.upperLevel;
        ASSERT_EQ(m.rate[size_t(c)] > 0, inside) << "channel " << c;
    }
    EXPECT_NEAR(m.windowRate, std::accumulate(m.rate.begin(), m.rate.end(), 0.0), 1e-9 * m.windowRate);
    EXPECT_DOUBLE_EQ(m.inputRate, uncutInput);
    EXPECT_LT(m.windowRate, m.inputRate);
}

INSTANTIATE_TEST_SUITE_P(Windows, SimPhysicsCuts,
                         testing::Values(CutCase{300, 2500, 100}, CutCase{300, 2500, 400.5},
                                         CutCase{1500, 1500, 100}, CutCase{0, 4095, 1000}),
                         testing_support::PrintedName());

TEST(SimPhysics, PulsesBelowTheThresholdCauseNoDeadTime) {
    AnalogSetup s = Reference();
    s.sources.push_back({Source::Cs137, 10.0});
    s.threshold = 100; // above the amplifier noise
    const SpectrumModel low = ComputeModel(s);
    // The detector pulses between the two thresholds no longer trigger.
    AnalogSetup open = s;
    // With no threshold this model shows the pulses that the two others cut away.
    open.threshold = 0;
    const std::vector<double> all = ComputeModel(open).rate;
    s.threshold = 1000;
    const SpectrumModel high = ComputeModel(s);
    // Raising the threshold from 100 to 1000 must remove exactly the pulses of channels 100 to 999
    // from the input rate; channel 1000 itself still triggers.
    EXPECT_NEAR(low.inputRate - high.inputRate, Sum(all, 100, 999), 1e-6 * low.inputRate);
    EXPECT_LT(high.deadTimeFraction, low.deadTimeFraction);
}

TEST(SimPhysics, SpectrumHasExactlyTheAdcChannels) {
    for (int channels : {128, 1000, 16384}) {
        AnalogSetup s = Reference(DetectorType::NaI, channels);
        EXPECT_EQ(ComputeModel(s).rate.size(), size_t(channels));
    }
    // The channel count is limited to 16384, and a count of 0 gives an empty spectrum.
    EXPECT_EQ(ComputeModel(Reference(DetectorType::NaI, 20000)).rate.size(), 16384u);
    EXPECT_TRUE(ComputeModel(Reference(DetectorType::NaI, 0)).rate.empty());
}

TEST(SimPhysics, PulsesAboveTheLastChannelCountAtTheInputOnly) {
    AnalogSetup s = Reference();
    s.threshold = 200;
    const SpectrumModel inRange = ComputeModel(s);
    s.coarseGain = 40; // Cs-137 near channel 5600 of 4096
    const SpectrumModel beyond = ComputeModel(s);
    // Nothing beyond the last channel is lost at the input; the higher gain lifts more pulses over the
    // threshold besides.
    EXPECT_GE(beyond.inputRate, inRange.inputRate);
    // Taken from a fresh reference setup, because s now has four times the gain and its peak would
    // be four times as wide in channels.
    const double fwhm = FwhmChannels(Reference(), kCs);
    const double peakRate = Sum(inRange.rate, 1400 - 1.5 * fwhm, 1400 + 1.5 * fwhm);
    // The full-energy peak, in range before, must now turn up in the overflow rate.
    EXPECT_GT(beyond.overflowRate, inRange.overflowRate + peakRate);
}

TEST(SimPhysics, HighVoltageOffLeavesOnlyNoiseBelowTheThreshold) {
    for (DetectorType d : {DetectorType::NaI, DetectorType::LaBr3, DetectorType::CsI, DetectorType::CdZnTe,
                           DetectorType::HPGe}) {
        AnalogSetup s = Reference(d);
        s.sources.push_back({Source::K40Background, 1.0});
        s.highVoltage = 0;
        s.threshold = 30;
        SpectrumModel m = ComputeModel(s);
        EXPECT_EQ(m.inputRate, 0);
        EXPECT_EQ(m.windowRate, 0);
        EXPECT_EQ(m.deadTimeFraction, 0);
        EXPECT_TRUE(std::all_of(m.rate.begin(), m.rate.end(), [](double r) { return r == 0; }));
        // Without a threshold the amplifier noise gets through. It must stay below channel 30,
        // which is why a threshold of 30 gave an empty spectrum above.
        s.threshold = 0;
        m = ComputeModel(s);
        EXPECT_GT(m.windowRate, 100);
        EXPECT_EQ(Sum(m.rate, 30, 4095), 0);
    }
}

TEST(SimPhysics, DeadTimeAndPileUpGrowWithRateAndShaping) {
    AnalogSetup s = Reference();
    // Starting from 0 makes the first round check that both fractions are positive.
    double previousDead = 0, previousPileUp = 0;
    for (double activity : {0.1, 1.0, 10.0, 100.0}) {
        s.sources = {{Source::Cs137, activity}};
        const SpectrumModel m = ComputeModel(s);
        EXPECT_GT(m.deadTimeFraction, previousDead);
        EXPECT_GT(m.pileUpFraction, previousPileUp);
        // Pulses per second times microseconds per pulse; 1e-6 turns the product into a plain
        // number.
        const double rt = m.inputRate * DeadTimePerPulseUs(s) * 1e-6;
        // Each recorded pulse blocks the input for a fixed time. At 50000 pulses a second and 4
        // us, rt is 0.2 and the dead fraction 0.2 / 1.2 = 0.167; it approaches 1 at high rates
        // without reaching it.
        EXPECT_DOUBLE_EQ(m.deadTimeFraction, rt / (1 + rt));
        EXPECT_LT(m.deadTimeFraction, 1);
        previousDead = m.deadTimeFraction;
        previousPileUp = m.pileUpFraction;
    }
    EXPECT_GT(DeadTimePerPulseUs(s), 2);
    EXPECT_LT(DeadTimePerPulseUs(s), 6);
    AnalogSetup fast = s;
    fast.shapingTimeUs = 0.5;
    EXPECT_LT(ComputeModel(fast).deadTimeFraction, ComputeModel(s).deadTimeFraction);
    EXPECT_LT(ComputeModel(fast).pileUpFraction, ComputeModel(s).pileUpFraction);
}

TEST(SimPhysics, PileUpFillsAboveThePeakUnlessRejected) {
    AnalogSetup s = Reference();
    s.sources = {{Source::Cs137, 20}};
    s.pileUpRejection = true;
    const SpectrumModel rejected = ComputeModel(s);
    s.pileUpRejection = false;
    const SpectrumModel piled = ComputeModel(s);
    ASSERT_GT(piled.pileUpFraction, 0.1);
    // The fraction tells how many pulses overlap, whatever is then done with them, so rejection
    // must not change it.
    EXPECT_EQ(piled.pileUpFraction, rejected.pileUpFraction);
    // Above the peak, up to twice its energy, only pile-up puts pulses.
    const double above = Sum(piled.rate, 1600, 2900);
    // The range begins above the upper flank of the peak at 1400 and ends past 2800, where two
    // full-energy pulses add up.
    EXPECT_GT(above, 50 * Sum(rejected.rate, 1600, 2900));
    // A sum peak at twice the energy stands above the continuum just below it.
    EXPECT_GT(Sum(piled.rate, 2760, 2840), 1.3 * Sum(piled.rate, 2360, 2440));
    // Rejection keeps the shape and loses the piled-up share.
    AnalogSetup slow = s;
    // A thousandth of the activity, where hardly any pulses overlap, serves as the undistorted
    // shape.
    slow.sources = {{Source::Cs137, 0.02}};
    slow.pileUpRejection = true;
    const SpectrumModel low = ComputeModel(slow);
    // Activity 20 against 0.02 gives the factor 1000; the quotient corrects for the share of
    // pulses that each model loses to rejection.
    const double scale = 1000 * (1 - rejected.pileUpFraction) / (1 - low.pileUpFraction);
    for (int c : {300, 900, 1400})
        EXPECT_NEAR(rejected.rate[size_t(c)], scale * low.rate[size_t(c)], 1e-6 * rejected.rate[size_t(c)]);
}

struct PoleZeroCase {
    int offset; // from the optimum
    int side;   // -1 low-side tail, +1 high-side tail
};

void PrintTo(const PoleZeroCase& c, std::ostream* os) {
    *os << "offset " << c.offset;
}

class SimPhysicsPoleZero : public testing::TestWithParam<PoleZeroCase> {};

TEST_P(SimPhysicsPoleZero, MismatchTailsOneSideAndShiftsThePeakSlightly) {
    const PoleZeroCase& p = GetParam();
    const AnalogSetup matched = Reference();
    AnalogSetup s = matched;
    s.pzcValue = s.pzcOptimum + p.offset;
    const SpectrumModel good = ComputeModel(matched);
    const SpectrumModel bad = ComputeModel(s);
    const double peak = PeakChannel(matched, kCs);
    const double fwhm = FwhmChannels(matched, kCs);
    // Rate between 1.2 and 2.5 FWHM from the peak, on the side given by the sign. One of the two
    // sums has its bounds reversed and adds 0: the first for +1, the second for -1.
    auto side = [&](const SpectrumModel& m, int sign) {
        return Sum(m.rate, peak + sign * 2.5 * fwhm, peak + sign * 1.2 * fwhm) +
               Sum(m.rate, peak + sign * 1.2 * fwhm, peak + sign * 2.5 * fwhm);
    };
    // The tail side gains far more than the other side, which only sees the wider core.
    const double tailGain = side(bad, p.side) / side(good, p.side);
    // The ratios compare each side with itself at the optimum, which cancels the continuum's being
    // higher on the low side to begin with.
    EXPECT_GT(tailGain, 2);
    EXPECT_GT(tailGain, 1.5 * side(bad, -p.side) / side(good, -p.side));
    // PeakChannel takes the mismatch into account, so the same call gives the moved peak. The move
    // must go towards the tail and stay under a quarter of the width.
    const double shift = PeakChannel(s, kCs) - peak;
    EXPECT_EQ(shift > 0 ? 1 : -1, p.side);
    EXPECT_LT(std::abs(shift), 0.25 * fwhm);
    EXPECT_GT(MeasuredFwhm(bad.rate, peak, fwhm), 1.05 * MeasuredFwhm(good.rate, peak, fwhm));
}

INSTANTIATE_TEST_SUITE_P(Settings, SimPhysicsPoleZero,
                         testing::Values(PoleZeroCase{-200, -1}, PoleZeroCase{200, 1}, PoleZeroCase{-600, -1},
                                         PoleZeroCase{600, 1}),
                         testing_support::PrintedName());

TEST(SimPhysics, TheLineWidensSteadilyWithThePoleZeroMismatchAndTheRate) {
    // Cs-137 strong enough for about 30000 pulses a second, then for four times that.
    AnalogSetup s = Reference();
    s.sources = {{Source::Cs137, 6.5}};
    const double rate = ComputeModel(s).inputRate;
    ASSERT_GT(rate, 27000);
    ASSERT_LT(rate, 33000);
    const double peak = PeakChannel(s, kCs);
    const double fwhm = FwhmChannels(s, kCs);
    // Measures the width at a given distance from the optimum. The search window stays around the
    // matched peak, which works because the mismatch moves the peak by just a fraction of its
    // width.
    const auto width = [&](const AnalogSetup& setup, int offset) {
        AnalogSetup off = setup;
        off.pzcValue = setup.pzcOptimum + offset;
        return MeasuredFwhm(ComputeModel(off).rate, peak, fwhm);
    };
    const double optimum = width(s, 0);
    for (const int sign : {-1, 1}) {
        double previous = optimum;
        // Each of the 64 steps must widen the line. Someone turning the control can then find the
        // optimum from either side, with no flat stretch or false minimum on the way.
        for (int offset = 10; offset <= 640; offset += 10) {
            const double w = width(s, sign * offset);
            EXPECT_GT(w, previous) << sign * offset;
            previous = w;
        }
        EXPECT_GT(width(s, sign * 40), 1.1 * optimum);
    }
    AnalogSetup strong = s;
    // Four times the activity of 6.5. The widening is compared as a ratio to the optimum at the
    // same rate, so the broadening that the rate alone causes cancels out.
    strong.sources = {{Source::Cs137, 26}};
    EXPECT_GT(width(strong, 40) / width(strong, 0), width(s, 40) / optimum)
        << "more pulses ride on the shift";
    // Far off, the tail stays close to the peak: a ROI three of the optimum's FWHM either side of it keeps
    // at least 90 % of what it holds at the optimum.
    AnalogSetup weak = s;
    weak.sources = {{Source::Cs137, 0.01}}; // no pile-up
    // The same window, centred on the matched peak, is used for the detuned setups, so both the
    // shift and the tail count against them.
    const double matched = Sum(ComputeModel(weak).rate, peak - 3 * fwhm, peak + 3 * fwhm);
    for (const int offset : {-640, 640}) {
        AnalogSetup off = weak;
        off.pzcValue = s.pzcOptimum + offset;
        EXPECT_GT(Sum(ComputeModel(off).rate, peak - 3 * fwhm, peak + 3 * fwhm), 0.9 * matched) << offset;
    }
}

TEST(SimPhysics, ShorterShapingWidensPeaksALittle) {
    for (DetectorType d : {DetectorType::NaI, DetectorType::HPGe}) {
        const AnalogSetup best = Reference(d, 16384);
        AnalogSetup fast = best;
        fast.shapingTimeUs = best.shapingTimeUs / 2;
        const double peak = PeakChannel(best, kCs);
        const double fwhm = FwhmChannels(best, kCs);
        // Both widths are measured from the rates, because FwhmChannels does not depend on the
        // shaping time and would give the same number twice.
        const double ratio = MeasuredFwhm(ComputeModel(fast).rate, peak, fwhm) /
                             MeasuredFwhm(ComputeModel(best).rate, peak, fwhm);
        EXPECT_GT(ratio, 1.03);
        EXPECT_LT(ratio, 1.2);
    }
}

TEST(SimPhysicsRng, SplitMixSequenceIsFixed) {
    Rng rng(1);
    // Pins the first output for seed 1. A change to the generator would alter every seeded
    // spectrum.
    EXPECT_EQ(rng.Next(), 0x910A2DEC89025CC1ull);
    // Two generators with the same seed must stay in step, and the values must lie from 0 up to
    // but not including 1.
    Rng a(99), b(99);
    for (int i = 0; i < 100; ++i) {
        const double u = a.Uniform();
        ASSERT_GE(u, 0);
        ASSERT_LT(u, 1);
        ASSERT_EQ(u, b.Uniform());
    }
}

class SimPhysicsPoisson : public testing::TestWithParam<double> {};

TEST_P(SimPhysicsPoisson, MeanAndVarianceMatch) {
    const double mean = GetParam();
    // The fixed seed makes the draws the same on every run, so the statistical limits below cannot
    // fail by chance from one run to the next.
    Rng rng(2024);
    constexpr int kDraws = 40000;
    double sum = 0, squares = 0;
    for (int i = 0; i < kDraws; ++i) {
        const double k = rng.Poisson(mean);
        sum += k;
        squares += k * k;
    }
    const double m = sum / kDraws;
    const double variance = squares / kDraws - m * m;
    // Five standard errors of the mean. For mean 10 that is 5 x sqrt(10 / 40000) = 0.079.
    EXPECT_NEAR(m, mean, 5 * std::sqrt(mean / kDraws));
    // A Poisson variance equals its mean. The sample variance scatters by sqrt((mean + 2 mean^2) /
    // draws), so the limit for mean 10 is 5 x sqrt(210 / 40000) = 0.36.
    EXPECT_NEAR(variance, mean, 5 * std::sqrt((mean + 2 * mean * mean) / kDraws));
}

INSTANTIATE_TEST_SUITE_P(Means, SimPhysicsPoisson,
                         testing::Values(0.01, 0.5, 3.0, 9.99, 10.0, 37.0, 1e4, 1e8),
                         testing_support::PrintedName());

TEST(SimPhysics, CountsRepeatForASeedAndMatchTheRates) {
    AnalogSetup s = Reference();
    s.sources.push_back({Source::K40Background, 1.0});
    s.threshold = 10;
    const SpectrumModel m = ComputeModel(s);
    std::vector<uint32_t> first(4096), second(4096), other(4096);
    Rng a(7), b(7), c(8);
    // Ten steps of half a second add up to 5 seconds, the factor used for the expected counts
    // below. Each generator carries on from step to step.
    for (int i = 0; i < 10; ++i) {
        AccumulateCounts(m, 0.5, a, first);
        AccumulateCounts(m, 0.5, b, second);
        AccumulateCounts(m, 0.5, c, other);
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    const double total = std::accumulate(first.begin(), first.end(), 0.0);
    const double expected = m.windowRate * 5;
    // The scatter of a Poisson count is the root of its expectation, so this allows five standard
    // deviations.
    EXPECT_NEAR(total, expected, 5 * std::sqrt(expected));
    const double peakCounts = Sum(std::vector<double>(first.begin(), first.end()), 1350, 1450);
    const double peakExpected = Sum(m.rate, 1350, 1450) * 5;
    EXPECT_NEAR(peakCounts, peakExpected, 5 * std::sqrt(peakExpected));
    // The threshold of 10 leaves channels 0 to 9 with no rate, so they must stay empty however
    // long the run lasts.
    for (int ch = 0; ch < 10; ++ch)
        EXPECT_EQ(first[size_t(ch)], 0u);
}

TEST(SimPhysics, CountsSaturateAndStayInsideTheRow) {
    SpectrumModel m;
    m.rate = {1e9, 1e5, 0, 5};
    // The first channel is 5 counts short of its limit and would wrap round without saturation.
    // The row has three channels against four rates, so the last rate must not be written past its
    // end.
    std::vector<uint32_t> row{std::numeric_limits<uint32_t>::max() - 5, 7, 3};
    Rng rng(3);
    AccumulateCounts(m, 100, rng, row);
    EXPECT_EQ(row[0], std::numeric_limits<uint32_t>::max());
    // 1e5 a second for 100 s gives 1e7 counts, with a scatter of about 3200. The 7 counts already
    // there are lost in the tolerance.
    EXPECT_NEAR(row[1], 1e7, 5e4);
    EXPECT_EQ(row[2], 3u); // zero rate adds nothing; the fourth rate has no channel to go to
    // Counts add to what the row holds. This step expects 1e11 more in the second channel, far
    // beyond 32 bits.
    AccumulateCounts(m, 1e6, rng, row);
    EXPECT_EQ(row[1], std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(rng.Poisson(1e12), std::numeric_limits<uint32_t>::max());
    std::vector<uint32_t> longer(8, 0);
    // The other way round, a row longer than the rates: channels without a rate keep their old
    // value.
    AccumulateCounts(m, 1, rng, longer);
    EXPECT_EQ(longer[4], 0u);
}
