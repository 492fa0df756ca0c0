#include "platform/qornfncs/QornFncs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace qornfncs;

namespace {

constexpr double kFwhmPerSigma = 2.3548200450309493; // 2 sqrt(2 ln 2)
constexpr double kFwtmPerSigma = 4.2919320525417;    // 2 sqrt(2 ln 10)

struct SyntheticPeak {
    double centroid;
    double fwhm;
    double height;
    double background;      // at channel 0
    double backgroundSlope; // counts per channel
};

// A Gaussian on a straight background, rounded to whole counts, over a 4096-channel row.
std::vector<uint32_t> MakeSpectrum(const SyntheticPeak& p) {
    std::vector<uint32_t> row(4096);
    const double sigma = p.fwhm / kFwhmPerSigma;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const double x = static_cast<double>(i);
        const double g = p.height * std::exp(-(x - p.centroid) * (x - p.centroid) / (2 * sigma * sigma));
        row[i] =
            static_cast<uint32_t>(std::nearbyint(std::max(0.0, p.background + p.backgroundSlope * x + g)));
    }
    return row;
}

} // namespace

TEST(PeakInfo, GaussianOnASlopedBackgroundGivesItsCentroidWidthsAndArea) {
    const SyntheticPeak peaks[] = {
        {1000.0, 8.0, 5000, 200, -0.05},  {1000.3, 8.0, 5000, 200, -0.05}, {1000.5, 12.5, 2000, 50, 0.1},
        {661.7, 40.0, 800, 300, -0.2},    {2500.25, 20.0, 100000, 10, 0},  {150.9, 6.0, 300, 1000, 1.5},
        {3100.45, 90.0, 1500, 600, -0.1},
    };
    for (const SyntheticPeak& p : peaks) {
        const auto row = MakeSpectrum(p);
        const double sigma = p.fwhm / kFwhmPerSigma;
        const auto begin = static_cast<int16_t>(std::floor(p.centroid - 5 * sigma));
        const auto end = static_cast<int16_t>(std::ceil(p.centroid + 5 * sigma));
        const PeakFiguresEx f = ComputePeakInfoEx(row, begin, end, 4096);
        const std::string which =
            "peak at " + std::to_string(p.centroid) + ", FWHM " + std::to_string(p.fwhm);

        EXPECT_NEAR(f.dCentroid, p.centroid, 0.01 * p.centroid) << which;
        EXPECT_NEAR(f.dCentroid, p.centroid, 0.005 * p.fwhm) << which;
        EXPECT_NEAR(f.dFwhm, p.fwhm, 0.01 * p.fwhm) << which;
        EXPECT_NEAR(f.dFwtm, p.fwhm * kFwtmPerSigma / kFwhmPerSigma, 0.02 * p.fwhm * 1.82) << which;
        EXPECT_NEAR(f.dFwhmRight - f.dFwhmLeft, f.dFwhm, 1e-9) << which;
        EXPECT_NEAR((f.dFwhmLeft + f.dFwhmRight) / 2, p.centroid, 0.05 * p.fwhm) << which;
        EXPECT_NEAR((f.dFwtmLeft + f.dFwtmRight) / 2, p.centroid, 0.05 * p.fwhm) << which;

        const double trueArea = p.height * sigma * std::sqrt(2 * std::numbers::pi);
        EXPECT_NEAR(f.lArea, trueArea, 0.01 * trueArea) << which;
        double integral = 0;
        for (int i = begin; i <= end; ++i)
            integral += row[static_cast<std::size_t>(i)];
        EXPECT_EQ(f.dIntegral, integral) << which;

        const PeakFigures plain = ComputePeakInfo(row, begin, end, 4096);
        EXPECT_EQ(plain.dCentroid, f.dCentroid);
        EXPECT_EQ(plain.dFwhm, f.dFwhm);
        EXPECT_EQ(plain.dFwtm, f.dFwtm);
        EXPECT_EQ(plain.lArea, f.lArea);
        EXPECT_EQ(plain.lAreaError, f.lAreaError);
        EXPECT_EQ(plain.dIntegral, f.dIntegral);
    }
}

TEST(PeakInfo, SmallPeakWorkedByHand) {
    // ROI 100..104 = 10 20 50 20 10: background 10 a channel, net 0 10 40 10 0.
    std::vector<uint32_t> row(1024, 3);
    const uint32_t counts[] = {10, 20, 50, 20, 10};
    std::copy(std::begin(counts), std::end(counts), row.begin() + 100);
    const PeakFiguresEx f = ComputePeakInfoEx(row, 100, 104, 1024);
    EXPECT_EQ(f.dIntegral, 110);
    EXPECT_EQ(f.lArea, 60);
    EXPECT_EQ(f.lAreaError, 12); // sqrt(90 + 1.5^2 * 20) = 11.6
    EXPECT_DOUBLE_EQ(f.dCentroid, 102);
    // The top three net channels 10 40 10 give the Gaussian 40 exp(-ln 4 x^2) around channel 102: height 40,
    // half of it at x = +-1/sqrt(2). A tenth of it (4) lies past channel 101, whose outer neighbour (net 0)
    // admits only a straight line: 0.4 of the way from 0 to 10.
    EXPECT_DOUBLE_EQ(f.dFwhmLeft, 102 - std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(f.dFwhmRight, 102 + std::sqrt(0.5));
    EXPECT_NEAR(f.dFwhm, std::sqrt(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(f.dFwtmLeft, 100.4);
    EXPECT_DOUBLE_EQ(f.dFwtmRight, 103.6);
    EXPECT_NEAR(f.dFwtm, 3.2, 1e-12);
}

TEST(PeakInfo, NoPeakFiguresWhereNoPeakStands) {
    std::vector<uint32_t> row(2048, 100);
    row[500] = 40; // a dip under the background
    struct Case {
        const char* what;
        int16_t begin;
        int16_t end;
        int32_t area;
        double integral;
    };
    const Case cases[] = {
        {"flat background", 10, 20, 0, 1100},
        {"dip", 495, 505, -60, 1040},
        {"two channels", 40, 41, 0, 200},
        {"one channel", 40, 40, 0, 100},
    };
    for (const Case& c : cases) {
        const PeakFiguresEx f = ComputePeakInfoEx(row, c.begin, c.end, 2048);
        EXPECT_EQ(f.dCentroid, 0) << c.what;
        EXPECT_EQ(f.dFwhm, 0) << c.what;
        EXPECT_EQ(f.dFwtm, 0) << c.what;
        EXPECT_EQ(f.dFwhmLeft, 0) << c.what;
        EXPECT_EQ(f.dFwtmRight, 0) << c.what;
        EXPECT_EQ(f.lArea, c.area) << c.what;
        EXPECT_EQ(f.dIntegral, c.integral) << c.what;
    }
    EXPECT_EQ(ComputePeakInfo(row, 40, 40, 2048).lAreaError, 0);
}

TEST(PeakInfo, RoiIsLimitedToTheSpectrumsChannels) {
    std::vector<uint32_t> row(16384, 7);
    row[4095] = 1000; // the last channel of a 4096-channel spectrum
    row[5000] = 1000; // beyond it: never read
    const PeakFigures f = ComputePeakInfo(row, 4000, 6000, 4096);
    EXPECT_EQ(f.dIntegral, 95 * 7 + 1000);

    const PeakFigures reversed = ComputePeakInfo(row, 200, 100, 4096);
    EXPECT_EQ(reversed.dIntegral, 0);
    const PeakFigures outside = ComputePeakInfo(row, 5000, 5100, 4096);
    EXPECT_EQ(outside.dIntegral, 0);
    const PeakFigures none = ComputePeakInfo(row, 0, 10, 0);
    EXPECT_EQ(none.dIntegral, 0);
    // A short source (the caller passes fewer counts than it claims channels) is not read past its end.
    const PeakFigures shortRow = ComputePeakInfo(std::span(row).first(50), 40, 60, 4096);
    EXPECT_EQ(shortRow.dIntegral, 70);
}

TEST(PeakInfo, HugeAreaSaturatesWhileTheIntegralStaysExact) {
    std::vector<uint32_t> row(16, 0);
    row[5] = 0xFFFFFFFF;
    row[6] = 0xFFFFFFFF;
    const PeakFigures f = ComputePeakInfo(row, 4, 7, 16);
    EXPECT_EQ(f.dIntegral, 2.0 * 4294967295.0);
    EXPECT_EQ(f.lArea, INT32_MAX);
    EXPECT_EQ(f.lAreaError, 92682); // sqrt(2^33)
    EXPECT_DOUBLE_EQ(f.dCentroid, 5.5);
}

TEST(PeakInfo, SteepFlatTopIsMeasuredFromItsHighestChannel) {
    std::vector<uint32_t> row(512, 0);
    row[200] = 1000;
    row[199] = 1;
    row[201] = 1000; // a flat top two channels wide: no Gaussian through the top three
    const PeakFiguresEx f = ComputePeakInfoEx(row, 195, 205, 512);
    EXPECT_DOUBLE_EQ(f.dCentroid, (199 + 200 * 1000.0 + 201 * 1000.0) / 2001);
    // Half of the highest channel, not of the 2.4 times higher Gaussian through 1, 1000, 1000, is crossed
    // between 201 and the empty 202 on a straight line.
    EXPECT_GT(f.dFwhmLeft, 199);
    EXPECT_LT(f.dFwhmLeft, 200);
    EXPECT_DOUBLE_EQ(f.dFwhmRight, 201.5);
}

TEST(PeakInfo, NoisyWidePeakIsNotNarrowedByItsLuckiestChannel) {
    // Poisson counts of a wide, modest peak: the highest channel stands well above the true height by chance.
    std::mt19937 rng(20260302);
    const double centroid = 1500.4;
    const double fwhm = 40;
    const double sigma = fwhm / kFwhmPerSigma;
    double fwhmSum = 0;
    double centroidSum = 0;
    constexpr int kSpectra = 60;
    for (int t = 0; t < kSpectra; ++t) {
        std::vector<uint32_t> row(4096, 0);
        for (int i = 1400; i < 1600; ++i) {
            const double x = i - centroid;
            std::poisson_distribution<uint32_t> counts(80 + 400 * std::exp(-x * x / (2 * sigma * sigma)));
            row[static_cast<std::size_t>(i)] = counts(rng);
        }
        const PeakFigures f = ComputePeakInfo(row, 1430, 1570, 4096);
        fwhmSum += f.dFwhm;
        centroidSum += f.dCentroid;
    }
    EXPECT_NEAR(fwhmSum / kSpectra, fwhm, 0.03 * fwhm);
    EXPECT_NEAR(centroidSum / kSpectra, centroid, 0.5);
}
