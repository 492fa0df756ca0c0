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

} // namespace

SineFit FitSine(std::span<const double> residuals, double f) {
    const size_t width = residuals.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    const double* r = residuals.data();
    Turning phase(2 * std::numbers::pi * f, centre);
    double sumR = 0, rc = 0, rs = 0, sumC = 0, sumCC = 0, sumTS = 0;
    for (size_t i = 0; i < width; ++i) {
        const double c = phase.c, s = phase.s;
        sumR += r[i];
        rc += r[i] * c;
        rs += r[i] * s;
        sumC += c;
        sumCC += c * c;
        sumTS += (double(i) - centre) * s;
        phase.Next();
    }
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
    const size_t terms = 2 + 2 * sines;
    const double centre = (double(n) - 1) / 2;
    // The normal equations in one pass over the channels: few functions over many channels.
    std::array<Turning, kMostSines> phases{};
    for (size_t k = 0; k < sines; ++k)
        phases[k] = Turning(2 * std::numbers::pi * frequencies[k], centre);
    constexpr size_t kMost = 2 + 2 * kMostSines;
    std::array<double, kMost * kMost> normal{};
    std::array<double, kMost> products{}, at{};
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        at[0] = 1;
        at[1] = (double(i) - centre) / double(n);
        for (size_t k = 0; k < sines; ++k) {
            at[2 + 2 * k] = phases[k].c;
            at[3 + 2 * k] = phases[k].s;
            phases[k].Next();
        }
        const double v = y[i];
        for (size_t j = 0; j < terms; ++j) {
            products[j] += v * at[j];
            for (size_t k = 0; k <= j; ++k)
                normal[j * kMost + k] += at[j] * at[k];
        }
        squares += v * v;
    }
    const auto m = static_cast<Eigen::Index>(terms);
    Eigen::MatrixXd a(m, m);
    Eigen::VectorXd b(m);
    for (size_t j = 0; j < terms; ++j) {
        b[Eigen::Index(j)] = products[j];
        for (size_t k = 0; k <= j; ++k)
            a(Eigen::Index(j), Eigen::Index(k)) = a(Eigen::Index(k), Eigen::Index(j)) = normal[j * kMost + k];
    }
    // A function the others stand for (two sines less than a frequency apart, say) is left out.
    const Eigen::VectorXd coefficients = a.completeOrthogonalDecomposition().solve(b);
    return std::max(0.0, squares - coefficients.dot(b));
}

} // namespace trend99::detail
