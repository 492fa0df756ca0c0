#include "platform/trend99/SineFits.h"

#include "platform/trend99/Spectrum.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace trend99::detail {
namespace {

constexpr int kClimbMoves = 16;

// Sums over the centred channels t = i - (n - 1) / 2 of an interval of n channels, in closed form, so that
// the products of a line and sines need no pass over the channels. Both are taken at w less a whole number
// of turns: t is whole for odd n and half a channel off for even n, where each turn flips the sign.
struct Reduced {
    double w, sign;
};
Reduced Reduce(size_t n, double w) {
    const double turns = std::round(w / (2 * std::numbers::pi));
    const bool flips = n % 2 == 0 && std::fmod(std::abs(turns), 2.0) == 1;
    return {w - 2 * std::numbers::pi * turns, flips ? -1.0 : 1.0};
}

// The sum of cos(w t).
double CosineSum(size_t n, double w) {
    const auto [r, sign] = Reduce(n, w);
    const double half = std::sin(r / 2);
    return sign * (half == 0 ? double(n) : std::sin(double(n) * r / 2) / half);
}

// The sum of t sin(w t), minus the derivative of the cosine sum; summed where the closed form would cancel.
double RampSineSum(size_t n, double w) {
    const auto [r, sign] = Reduce(n, w);
    const double nn = double(n);
    if (std::abs(nn * r) < 1) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) - (nn - 1) / 2;
            sum += t * std::sin(r * t);
        }
        return sign * sum;
    }
    const double half = std::sin(r / 2);
    return -sign * (nn / 2 * std::cos(nn * r / 2) * half - std::sin(nn * r / 2) * std::cos(r / 2) / 2) /
           (half * half);
}

} // namespace

SineFit FitSine(std::span<const double> residuals, double f) {
    const size_t width = residuals.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    const double w = 2 * std::numbers::pi * f;
    const double* r = residuals.data();
    Turning phase(w, centre);
    double sumR = 0, rc = 0, rs = 0;
    for (size_t i = 0; i < width; ++i) {
        sumR += r[i];
        rc += r[i] * phase.c;
        rs += r[i] * phase.s;
        phase.Next();
    }
    const double sumC = CosineSum(width, w), sumCC = (n + CosineSum(width, 2 * w)) / 2;
    const double sumTS = RampSineSum(width, w);
    const double stt = n * (n * n - 1) / 12;
    const double dc = sumCC - sumC * sumC / n;
    const double ds = (n - sumCC) - sumTS * sumTS / stt;
    rc -= sumC * sumR / n;
    SineFit fit;
    fit.frequency = f;
    // A sine the line or the constant can stand for carries no swing of its own.
    if (dc > 1e-9 * n)
        fit.cosine = rc / dc;
    if (ds > 1e-9 * n)
        fit.sine = rs / ds;
    fit.explained = fit.cosine * rc + fit.sine * rs;
    return fit;
}

SineFit ClimbWith(double f, double step, double lo, double hi, const std::function<SineFit(double)>& fit,
                  int goldenSteps) {
    const auto explained = [&](double x) { return fit(x).explained; };
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    for (int move = 0; move < kClimbMoves; ++move) {
        double a = std::max(lo, f - step), b = std::min(hi, f + step);
        const double from = a, to = b;
        double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
        double v1 = explained(x1), v2 = explained(x2);
        for (int i = 0; i < goldenSteps; ++i) {
            if (v1 > v2) {
                b = x2;
                x2 = x1;
                v2 = v1;
                x1 = b - ratio * (b - a);
                v1 = explained(x1);
            } else {
                a = x1;
                x1 = x2;
                v1 = v2;
                x2 = a + ratio * (b - a);
                v2 = explained(x2);
            }
        }
        f = (a + b) / 2;
        const double edge = 0.05 * step;
        if ((f - from > edge || from <= lo) && (to - f > edge || to >= hi))
            break;
    }
    return fit(f);
}

SineFit Climb(std::span<const double> y, double f, double step, double lo, double hi) {
    return ClimbWith(f, step, lo, hi, [&](double x) { return FitSine(y, x); });
}

void SineValues(const SineFit& fit, std::span<double> values) {
    const size_t width = values.size();
    Turning phase(2 * std::numbers::pi * fit.frequency, (double(width) - 1) / 2);
    for (size_t i = 0; i < width; ++i, phase.Next())
        values[i] = fit.cosine * phase.c + fit.sine * phase.s;
}

double FitLineAndSines(std::span<const double> y, std::span<const double> frequencies) {
    const size_t n = y.size();
    const size_t sines = std::min(frequencies.size(), kMostSines);
    const double nn = double(n), centre = (nn - 1) / 2;
    // About the centre the constant and the cosines are even and the line and the sines odd: the normal
    // equations fall into two blocks, whose products are sums of cosines in closed form. Only the
    // products with the series need a pass over the channels.
    const auto m = static_cast<Eigen::Index>(1 + sines);
    Eigen::MatrixXd even(m, m), odd(m, m);
    Eigen::VectorXd evenProducts = Eigen::VectorXd::Zero(m), oddProducts = Eigen::VectorXd::Zero(m);
    std::array<double, kMostSines> w{};
    for (size_t k = 0; k < sines; ++k)
        w[k] = 2 * std::numbers::pi * frequencies[k];
    even(0, 0) = nn;
    odd(0, 0) = (nn * nn - 1) / (12 * nn); // the line runs over t / n
    for (Eigen::Index j = 1; j < m; ++j) {
        const double wj = w[size_t(j - 1)];
        even(0, j) = even(j, 0) = CosineSum(n, wj);
        odd(0, j) = odd(j, 0) = RampSineSum(n, wj) / nn;
        for (Eigen::Index k = 1; k <= j; ++k) {
            const double wk = w[size_t(k - 1)];
            const double apart = CosineSum(n, wj - wk), together = CosineSum(n, wj + wk);
            even(j, k) = even(k, j) = (apart + together) / 2;
            odd(j, k) = odd(k, j) = (apart - together) / 2;
        }
    }
    std::array<Turning, kMostSines> phases{};
    for (size_t k = 0; k < sines; ++k)
        phases[k] = Turning(w[k], centre);
    std::array<double, kMostSines> cosines{}, sineProducts{};
    double constant = 0, line = 0, squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = y[i];
        constant += v;
        line += v * (double(i) - centre);
        squares += v * v;
        for (size_t k = 0; k < sines; ++k) {
            cosines[k] += v * phases[k].c;
            sineProducts[k] += v * phases[k].s;
            phases[k].Next();
        }
    }
    evenProducts[0] = constant;
    oddProducts[0] = line / nn;
    for (size_t k = 0; k < sines; ++k) {
        evenProducts[Eigen::Index(k + 1)] = cosines[k];
        oddProducts[Eigen::Index(k + 1)] = sineProducts[k];
    }
    // A function the others stand for (two sines less than a frequency apart, say) is left out.
    const Eigen::VectorXd evenFit = even.completeOrthogonalDecomposition().solve(evenProducts);
    const Eigen::VectorXd oddFit = odd.completeOrthogonalDecomposition().solve(oddProducts);
    return std::max(0.0, squares - evenFit.dot(evenProducts) - oddFit.dot(oddProducts));
}

} // namespace trend99::detail
