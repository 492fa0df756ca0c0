#include "platform/trend99/SineFits.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace trend99::detail {
namespace {

// The least squares of a line and sines with every function written out channel by channel.
double Direct(const std::vector<double>& y, const std::vector<double>& frequencies) {
    const auto n = Eigen::Index(y.size());
    const auto m = Eigen::Index(2 + 2 * frequencies.size());
    Eigen::MatrixXd design(n, m);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double t = double(i) - double(n - 1) / 2;
        design(i, 0) = 1;
        design(i, 1) = t;
        for (size_t k = 0; k < frequencies.size(); ++k) {
            const double phase = 2 * std::numbers::pi * frequencies[k] * t;
            design(i, Eigen::Index(2 + 2 * k)) = std::cos(phase);
            design(i, Eigen::Index(3 + 2 * k)) = std::sin(phase);
        }
    }
    const Eigen::VectorXd v = Eigen::Map<const Eigen::VectorXd>(y.data(), n);
    const Eigen::VectorXd fit = design.completeOrthogonalDecomposition().solve(v);
    return (v - design * fit).squaredNorm();
}

struct Case {
    const char* what;
    size_t channels;
    std::vector<double> frequencies; // cycles per channel
};

// Sines at the ends of what is fitted, apart and close, on even and odd counts of channels: the sums in
// closed form must give the fit that the channels written out give.
TEST(SineFits, TheLineAndSinesFitAsTheChannelsWrittenOutDo) {
    const std::vector<Case> cases = {
        {"one sine, even count", 1024, {0.0123}},
        {"one sine, odd count", 1023, {0.0123}},
        {"half a cycle in the interval", 200, {0.5 / 200}},
        {"sines at the two-channel end", 128, {0.499, 0.4995}},
        {"sines at the two-channel end, odd count", 127, {0.499, 0.4995}},
        {"a sine and its harmonics", 16384, {1.0 / 6000, 2.0 / 6000, 3.0 / 6000, 4.0 / 6000, 5.0 / 6000}},
        {"two sines a tenth of a cycle apart", 1000, {0.02, 0.02 + 0.1 / 1000}},
        {"two sines of one frequency", 300, {0.05, 0.05}},
        {"ten sines", 163, {0.01, 0.03, 0.05, 0.07, 0.11, 0.13, 0.17, 0.19, 0.23, 0.29}},
    };
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 1);
    for (const Case& c : cases) {
        std::vector<double> y(c.channels);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = 100 + 0.01 * double(i) +
                   3 * std::sin(2 * std::numbers::pi * c.frequencies[0] * double(i) + 0.4) + noise(random);
        const double direct = Direct(y, c.frequencies);
        EXPECT_NEAR(FitLineAndSines(y, c.frequencies), direct, 1e-6 * direct) << c.what;
    }
}

// The one sine beside the line explains what the line and it together take more than the line alone.
TEST(SineFits, OneSineExplainsWhatItAddsToTheLine) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0, 1);
    for (const size_t channels : {200, 201, 16384}) {
        for (const double f : {0.6 / double(channels), 0.0321, 0.4999}) {
            std::vector<double> y(channels);
            for (size_t i = 0; i < channels; ++i)
                y[i] = 2 * std::cos(2 * std::numbers::pi * f * double(i)) + noise(random);
            // The residuals of the line, on which the sine is fitted.
            const double line = Direct(y, {});
            std::vector<double> residuals(y);
            {
                const double n = double(channels), centre = (n - 1) / 2;
                double mean = 0, slope = 0, stt = 0;
                for (size_t i = 0; i < channels; ++i) {
                    mean += y[i] / n;
                    slope += (double(i) - centre) * y[i];
                    stt += (double(i) - centre) * (double(i) - centre);
                }
                for (size_t i = 0; i < channels; ++i)
                    residuals[i] -= mean + slope / stt * (double(i) - centre);
            }
            const double explained = line - Direct(y, {f});
            EXPECT_NEAR(FitSine(residuals, f).explained, explained, 1e-6 * line)
                << channels << " channels at " << f;
        }
    }
}

} // namespace
} // namespace trend99::detail
