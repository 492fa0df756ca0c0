#include "platform/trend99/SineFits.h"

#include "platform/trend99/Spectrum.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

namespace trend99::detail {
namespace {

constexpr int kClimbMoves = 16;

// Sums over t = i - (n - 1) / 2 in closed form, so that products of a line and sines need no pass; at w less
// whole turns: t is whole for odd n, half a channel off for even n, where each turn flips the sign.
std::pair<double, double> Reduce(size_t n, double w) {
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

// The sum of t sin(w t), minus the derivative of the cosine sum, from the sine and cosine of w / 2 and of
// n w / 2 (w less whole turns); summed where the closed form would cancel.
double RampSineSum(size_t n, double w, double s, double c, double sn, double cn) {
    const double nn = double(n);
    if (std::abs(nn * w) < 1) {
        double sum = 0;
        for (double t = -(nn - 1) / 2; t <= (nn - 1) / 2; ++t)
            sum += t * std::sin(w * t);
        return sum;
    }
    return -(nn / 2 * cn * s - sn * c / 2) / (s * s);
}

// The products of y with cos(w t) and sin(w t), sixteen lanes at a time.
std::array<double, 2> PhaseProducts(std::span<const double> y, double w) {
    constexpr size_t kLanes = 16;
    std::array<double, kLanes> sumC{}, sumS{};
    Turn<kLanes>(w, (double(y.size()) - 1) / 2, 0, y.size(), [&](size_t i, size_t j, double c, double s) {
        sumC[j] += y[i] * c;
        sumS[j] += y[i] * s;
    });
    return {std::accumulate(sumC.begin(), sumC.end(), 0.0), std::accumulate(sumS.begin(), sumS.end(), 0.0)};
}

// What a least squares fit of `m` functions explains, b' A^-1 b, by elimination pivoting on the largest
// diagonal; a function the others stand for to within rounding (two sines barely apart, say) left out.
template <size_t kMost>
double Explained(std::array<double, kMost * kMost>& a, std::array<double, kMost>& b, size_t m) {
    const auto at = [&](size_t r, size_t c) -> double& { return a[r * kMost + c]; };
    double largest = 0;
    for (size_t k = 0; k < m; ++k)
        largest = std::max(largest, at(k, k));
    double explained = 0;
    for (size_t k = 0; k < m; ++k) {
        size_t pivot = k;
        for (size_t r = k + 1; r < m; ++r)
            if (at(r, r) > at(pivot, pivot))
                pivot = r;
        if (pivot != k) {
            for (size_t c = 0; c < m; ++c)
                std::swap(at(k, c), at(pivot, c));
            for (size_t r = 0; r < m; ++r)
                std::swap(at(r, k), at(r, pivot));
            std::swap(b[k], b[pivot]);
        }
        const double d = at(k, k);
        if (!(d > 1e-13 * largest))
            break;
        for (size_t r = k + 1; r < m; ++r) {
            const double l = at(r, k) / d;
            for (size_t c = k + 1; c < m; ++c)
                at(r, c) -= l * at(k, c);
            b[r] -= l * b[k];
        }
        explained += b[k] * b[k] / d;
    }
    return explained;
}

} // namespace

SineFit FitSine(std::span<const double> residuals, double f) {
    const size_t width = residuals.size();
    const double n = double(width), w = 2 * std::numbers::pi * f;
    const double sumR = std::accumulate(residuals.begin(), residuals.end(), 0.0);
    auto [rc, rs] = PhaseProducts(residuals, w);
    const double sumC = CosineSum(width, w), sumCC = (n + CosineSum(width, 2 * w)) / 2;
    const auto [r, sign] = Reduce(width, w);
    const double sumTS = sign * RampSineSum(width, r, std::sin(r / 2), std::cos(r / 2), std::sin(n * r / 2),
                                            std::cos(n * r / 2));
    const double stt = n * (n * n - 1) / 12;
    const double dc = sumCC - sumC * sumC / n, ds = (n - sumCC) - sumTS * sumTS / stt;
    rc -= sumC * sumR / n;
    // A sine the line or the constant can stand for carries no swing of its own.
    const double cosine = dc > 1e-9 * n ? rc / dc : 0, sine = ds > 1e-9 * n ? rs / ds : 0;
    return {f, cosine * rc + sine * rs, cosine, sine};
}

SineFit ClimbWith(double f, double step, double lo, double hi, const std::function<SineFit(double)>& fit,
                  int goldenSteps) {
    // Brent's search within a reach of `step` about f: golden sections where a parabola through the three
    // best points does not hold, until f is known to the width that many golden sections would leave.
    const double golden = (3 - std::sqrt(5.0)) / 2, tolerance = step * std::pow(1 - golden, goldenSteps) / 2;
    // The best fit so far is kept: each move starts from it, and it is the result.
    SineFit best{NAN}, last;
    const auto leaves = [&](double x) {
        last = x == best.frequency ? best : fit(x);
        return -last.explained;
    };
    for (int move = 0; move < kClimbMoves; ++move) {
        double a = std::max(lo, f - step), b = std::min(hi, f + step);
        const double from = a, to = b;
        double x = std::clamp(f, a, b), w = x, v = x, fx = leaves(x), fw = fx, fv = fx, d = 0, e = 0;
        best = last;
        for (int i = 0; i < 4 * goldenSteps; ++i) {
            const double middle = (a + b) / 2;
            if (std::abs(x - middle) <= 2 * tolerance - (b - a) / 2)
                break;
            bool parabola = false;
            if (std::abs(e) > tolerance) {
                const double r = (x - w) * (fx - fv);
                double q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
                q = 2 * (q - r);
                if (q > 0)
                    p = -p;
                q = std::abs(q);
                if (std::abs(p) < std::abs(q * e / 2) && p > q * (a - x) && p < q * (b - x)) {
                    e = d;
                    d = p / q;
                    parabola = true;
                    if (x + d - a < 2 * tolerance || b - x - d < 2 * tolerance)
                        d = middle > x ? tolerance : -tolerance;
                }
            }
            if (!parabola)
                e = x >= middle ? a - x : b - x, d = golden * e;
            const double u = std::abs(d) >= tolerance ? x + d : x + (d > 0 ? tolerance : -tolerance);
            const double fu = leaves(u);
            if (fu <= fx) {
                best = last;
                (u >= x ? a : b) = x;
                v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
            } else {
                (u < x ? a : b) = u;
                if (fu <= fw || w == x)
                    v = w, fv = fw, w = u, fw = fu;
                else if (fu <= fv || v == x || v == w)
                    v = u, fv = fu;
            }
        }
        f = x;
        const double edge = 0.05 * step;
        if ((f - from > edge || from <= lo) && (to - f > edge || to >= hi))
            break;
    }
    return f == best.frequency ? best : fit(f);
}

SineFit ClimbLeast(double f, double step, double lo, double hi, const std::function<double(double)>& leaves) {
    const auto fit = [&](double g) { return SineFit{g, -leaves(g)}; };
    return ClimbWith(f, step, lo, hi, fit, 10);
}

void SineValues(const SineFit& fit, std::span<double> values) {
    const size_t width = values.size();
    Turning phase(2 * std::numbers::pi * fit.frequency, (double(width) - 1) / 2);
    for (size_t i = 0; i < width; ++i, phase.Next())
        values[i] = fit.cosine * phase.c + fit.sine * phase.s;
}

LineAndSines::LineAndSines(std::span<const double> y)
    : y_(y), squares_(std::inner_product(y.begin(), y.end(), y.begin(), 0.0)) {
    const double nn = double(y.size()), centre = (nn - 1) / 2;
    double line = 0;
    for (size_t i = 0; i < y.size(); ++i)
        line += y[i] * (double(i) - centre);
    blocks_.m = 1;
    blocks_.even[0] = nn;
    blocks_.odd[0] = (nn * nn - 1) / (12 * nn); // the line runs over t / n
    blocks_.evenProducts[0] = std::accumulate(y.begin(), y.end(), 0.0);
    blocks_.oddProducts[0] = line / nn;
}

void LineAndSines::Add(double f, const std::array<double, 2>& products) {
    if (sines_ == kMostSines)
        return;
    w_[sines_] = 2 * std::numbers::pi * f;
    halves_[sines_] = Append(blocks_, w_[sines_], products);
    ++sines_;
}

std::array<double, 2> LineAndSines::Products(double f) const {
    return PhaseProducts(y_, 2 * std::numbers::pi * f);
}

// About the centre the constant and cosines are even, the line and sines odd: the normal equations fall into
// two blocks of sums of cosines in closed form. Only the products with the series need a pass.
LineAndSines::Half LineAndSines::Append(Blocks& b, double w, const std::array<double, 2>& products) const {
    const size_t n = y_.size(), j = b.m;
    const double nn = double(n);
    const auto e = [&](size_t r, size_t c) -> double& { return b.even[r * kMost + c]; };
    const auto o = [&](size_t r, size_t c) -> double& { return b.odd[r * kMost + c]; };
    // The sums of cos((w -+ wk) t) from the half turns of each, by the sines of sums and differences:
    // sin(n x / 2) / sin(x / 2), with no call per pair.
    const Half h{std::sin(w / 2), std::cos(w / 2), std::sin(nn * w / 2), std::cos(nn * w / 2)};
    const auto dirichlet = [&](double whole, double half) { return half == 0 ? nn : whole / half; };
    e(0, j) = e(j, 0) = dirichlet(h.sn, h.s);
    o(0, j) = o(j, 0) = RampSineSum(n, w, h.s, h.c, h.sn, h.cn) / nn; // w is at most half a turn
    for (size_t k = 1; k <= j; ++k) {
        const Half& g = k == j ? h : halves_[k - 1];
        const double apart = k == j ? nn : dirichlet(h.sn * g.cn - h.cn * g.sn, h.s * g.c - h.c * g.s);
        const double together = dirichlet(h.sn * g.cn + h.cn * g.sn, h.s * g.c + h.c * g.s);
        e(j, k) = e(k, j) = (apart + together) / 2;
        o(j, k) = o(k, j) = (apart - together) / 2;
    }
    b.evenProducts[j] = products[0];
    b.oddProducts[j] = products[1];
    ++b.m;
    return h;
}

double LineAndSines::Rss(double f) const {
    Blocks b = blocks_;
    if (f > 0 && sines_ < kMostSines)
        Append(b, 2 * std::numbers::pi * f, Products(f));
    return std::max(0.0, squares_ - Explained<kMost>(b.even, b.evenProducts, b.m) -
                             Explained<kMost>(b.odd, b.oddProducts, b.m));
}

LineAndSines::Fitted LineAndSines::Fit() const {
    const auto m = Eigen::Index(blocks_.m);
    using Square = Eigen::Matrix<double, kMost, kMost, Eigen::RowMajor>;
    Fitted fitted{squares_, {}};
    std::array<Eigen::VectorXd, 2> solved;
    for (const bool even : {true, false}) {
        const Eigen::MatrixXd a =
            Eigen::Map<const Square>((even ? blocks_.even : blocks_.odd).data()).topLeftCorner(m, m);
        const Eigen::VectorXd products =
            Eigen::Map<const Eigen::VectorXd>((even ? blocks_.evenProducts : blocks_.oddProducts).data(), m);
        solved[even] = a.completeOrthogonalDecomposition().solve(products);
        fitted.rss -= solved[even].dot(products);
    }
    fitted.rss = std::max(0.0, fitted.rss);
    for (size_t k = 0; k < sines_; ++k)
        fitted.sines.push_back({w_[k] / (2 * std::numbers::pi), 0, solved[true][Eigen::Index(k + 1)],
                                solved[false][Eigen::Index(k + 1)]});
    return fitted;
}

SwingThatChanges FitSwingThatChanges(std::span<const double> y, double f) {
    constexpr size_t kBlocks = 128;
    const size_t n = y.size(), blocks = std::min(kBlocks, n);
    const double centre = (double(n) - 1) / 2;
    // Per block of channels the sums of the products of 1, t, the cosine, the sine and y, so that a change
    // at any block's start needs no pass over the channels.
    constexpr int kTerms = 5;
    using Sums = Eigen::Matrix<double, kTerms, kTerms>;
    std::vector<Sums> sums(blocks + 1, Sums::Zero());
    Turning phase(2 * std::numbers::pi * f, centre);
    for (size_t i = 0; i < n; ++i, phase.Next()) {
        Eigen::Matrix<double, kTerms, 1> v;
        v << 1, (double(i) - centre) / double(n), phase.c, phase.s, y[i];
        sums[i * blocks / n + 1] += v * v.transpose();
    }
    for (size_t b = 1; b <= blocks; ++b)
        sums[b] += sums[b - 1];
    const Sums& all = sums[blocks];
    // The line and the sine over the whole interval are the same for every moment: solved once, each moment
    // adds only the change of the sine beside them (its Schur complement, two by two).
    const Eigen::Matrix4d inverse =
        all.topLeftCorner<4, 4>().completeOrthogonalDecomposition().pseudoInverse();
    const Eigen::Vector4d products = all.block<4, 1>(0, 4), alone = inverse * products;
    const double explained = products.dot(alone);
    SwingThatChanges best{INFINITY, {}, {}, 0};
    for (size_t b = 1; b < blocks; ++b) {
        const Sums from = all - sums[b]; // the change's products, from block b on
        const Eigen::Matrix<double, 4, 2> cross = from.block<4, 2>(0, 2), taken = inverse * cross;
        const Eigen::Matrix2d beside = from.block<2, 2>(2, 2) - cross.transpose() * taken;
        const Eigen::Vector2d left = from.block<2, 1>(2, 4) - cross.transpose() * alone;
        // Solved in its eigenvectors, one the rest stand for to within rounding left out.
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver;
        solver.computeDirect(beside);
        Eigen::Vector2d change = Eigen::Vector2d::Zero();
        for (Eigen::Index k = 0; k < 2; ++k)
            if (const double e = solver.eigenvalues()[k];
                e > 1e-12 * solver.eigenvalues().cwiseAbs().maxCoeff())
                change += solver.eigenvectors().col(k) * (solver.eigenvectors().col(k).dot(left) / e);
        const double rss = all(4, 4) - explained - left.dot(change);
        if (rss < best.rss) {
            const Eigen::Vector4d c = alone - taken * change;
            best = {std::max(0.0, rss), SineFit{f, 0, c[2], c[3]},
                    SineFit{f, 0, c[2] + change[0], c[3] + change[1]}, double(b) / double(blocks)};
        }
    }
    return best;
}

double FitLineAndSines(std::span<const double> y, std::span<const double> frequencies) {
    LineAndSines fit(y);
    for (const double f : frequencies)
        fit.Add(f, fit.Products(f));
    return fit.Rss();
}

} // namespace trend99::detail
