#include "platform/trend99/ChangeFit.h"

#include "platform/trend99/Spectrum.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <numbers>
#include <numeric>
#include <vector>

namespace trend99::detail {
namespace {

constexpr Eigen::Index kSmooth = 3, kTerms = kSmooth + 3; // the change's three, the step and the sine's two
constexpr int kChangeClimbSteps = 10; // golden sections of each climb of the sine: a hundredth of its reach
using Vector = Eigen::Matrix<double, kTerms, 1>;
using Matrix = Eigen::Matrix<double, kTerms, kTerms>;

// `u` of the change's terms, each channel's place about the centre by its own division: kept for the width.
std::span<const double> Places(size_t n) {
    thread_local std::vector<double> places;
    if (places.size() != n) {
        places.resize(n);
        const double centre = (double(n) - 1) / 2;
        for (size_t i = 0; i < n; ++i)
            places[i] = (double(i) - centre) / double(n);
    }
    return places;
}

// What a least squares fit leaves, and its coefficients: the change's constant, slope, curve and step first.
template <typename Coefficients> struct Solved {
    double rss;
    Coefficients coefficients;
};

// Least squares in the change at `at` and sines of the given frequencies, each swinging with `rate` if given.
Solved<Eigen::VectorXd> FitAt(std::span<const double> x, size_t at, std::span<const double> frequencies,
                              std::span<const double> rate = {}) {
    const size_t n = x.size();
    const std::span<const double> places = Places(n);
    const double centre = (double(n) - 1) / 2;
    const Eigen::Index terms = kSmooth + 1 + 2 * Eigen::Index(frequencies.size());
    std::vector<Turning> phases;
    for (const double f : frequencies)
        phases.emplace_back(2 * std::numbers::pi * f, centre);
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(terms, terms);
    Eigen::VectorXd products = Eigen::VectorXd::Zero(terms), v(terms);
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        const double u = places[i];
        v[0] = 1, v[1] = u, v[2] = u * u, v[3] = i >= at ? 1.0 : 0.0;
        const double w = rate.empty() ? 1.0 : rate[i];
        for (size_t k = 0; k < phases.size(); ++k) {
            v[kSmooth + 1 + 2 * Eigen::Index(k)] = w * phases[k].c;
            v[kSmooth + 2 + 2 * Eigen::Index(k)] = w * phases[k].s;
            phases[k].Next();
        }
        // By element: a rank update of so small a matrix costs more than its products.
        for (Eigen::Index c = 0; c < terms; ++c) {
            for (Eigen::Index r = c; r < terms; ++r)
                normal(r, c) += v[c] * v[r];
            products[c] += x[i] * v[c];
        }
        squares += x[i] * x[i];
    }
    normal = normal.selfadjointView<Eigen::Lower>();
    Eigen::VectorXd coefficients = normal.completeOrthogonalDecomposition().solve(products);
    return {std::max(0.0, squares - coefficients.dot(products)), std::move(coefficients)};
}

// Least squares in the change with its step at `at` and a sine of any frequency that swings with `rate`: the
// change's own products are taken once, and each frequency adds only the sine's.
class SineBesideChange {
public:
    SineBesideChange(std::span<const double> x, size_t at, std::span<const double> rate)
        : x_(x), rate_(rate), at_(at) {
        const std::span<const double> places = Places(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            const double u = places[i], v[kSmooth + 1] = {1, u, u * u, i >= at ? 1.0 : 0.0};
            for (Eigen::Index j = 0; j <= kSmooth; ++j) {
                change_(j) += x[i] * v[j];
                for (Eigen::Index k = 0; k <= j; ++k)
                    normal_(j, k) += v[j] * v[k];
            }
            squares_ += x[i] * x[i];
        }
    }
    // The sine at frequency f, what the fit leaves as less than nothing explained; the whole fit in `solved`.
    SineFit Sine(double f, Solved<Vector>& solved) const {
        const size_t n = x_.size(), at = std::min(at_, n);
        const std::span<const double> places = Places(n);
        Matrix normal = normal_;
        Vector products = change_;
        // The swing's products with the change's terms (constant, slope, curvature), with itself and with x,
        // before the step and from it: the step's are those from it.
        enum { kC, kS, kCu, kSu, kCuu, kSuu, kCC, kSS, kCS, kXC, kXS, kSums };
        const auto sums = [&](size_t from, size_t to) {
            constexpr size_t kLanes = 8;
            std::array<std::array<double, kLanes>, kSums> l{};
            Turn<kLanes>(2 * std::numbers::pi * f, (double(n) - 1) / 2, from, to,
                         [&](size_t i, size_t j, double phaseC, double phaseS) {
                             const double c = rate_[i] * phaseC, s = rate_[i] * phaseS, u = places[i];
                             const double v[kSums] = {c,           s,           c * u,    s * u,
                                                      c * (u * u), s * (u * u), c * c,    s * s,
                                                      c * s,       x_[i] * c,   x_[i] * s};
                             for (size_t k = 0; k < kSums; ++k)
                                 l[k][j] += v[k];
                         });
            std::array<double, kSums> total{};
            for (size_t k = 0; k < kSums; ++k)
                for (size_t j = 0; j < kLanes; ++j)
                    total[k] += l[k][j];
            return total;
        };
        const auto before = sums(0, at), after = sums(at, n);
        const auto both = [&](size_t k) { return before[k] + after[k]; };
        normal.bottomRows<2>() << both(kC), both(kCu), both(kCuu), after[kC], both(kCC), 0, both(kS),
            both(kSu), both(kSuu), after[kS], both(kCS), both(kSS);
        products.tail<2>() << both(kXC), both(kXS);
        const Matrix full = normal.selfadjointView<Eigen::Lower>();
        solved.coefficients = full.completeOrthogonalDecomposition().solve(products);
        solved.rss = std::max(0.0, squares_ - solved.coefficients.dot(products));
        return {f, -solved.rss, solved.coefficients[kTerms - 2], solved.coefficients[kTerms - 1]};
    }

private:
    std::span<const double> x_, rate_;
    size_t at_;
    Matrix normal_ = Matrix::Zero();
    Vector change_ = Vector::Zero();
    double squares_ = 0;
};

// The change of coefficients `a` (its step at channel `at`), channel by channel.
template <typename Coefficients>
void ChangeValues(const Coefficients& a, size_t at, std::span<double> change) {
    const std::span<const double> places = Places(change.size());
    for (size_t i = 0; i < change.size(); ++i)
        change[i] = a[0] + places[i] * a[1] + places[i] * places[i] * a[2] + (i >= at ? a[3] : 0.0);
}

// The rate relative to the mean that the change of coefficients `a` gives, channel by channel.
template <typename Coefficients>
void RelativeRate(const Coefficients& a, size_t at, double mean, std::vector<double>& rate) {
    ChangeValues(a, at, rate);
    for (double& r : rate)
        r = std::max(0.0, 1 + r / mean);
}

} // namespace

// Every place at once, each by the step's own column against the rest (sums from the end of the interval).
size_t PlaceStep(std::span<const double> x, double f, std::span<const double> rate) {
    const size_t n = x.size();
    const std::span<const double> places = Places(n);
    constexpr Eigen::Index kRest = kTerms - 1; // all but the step
    using Rest = Eigen::Matrix<double, kRest, 1>;
    // The rest's functions, summed from each channel to the end for the pass back; kept between calls.
    thread_local Eigen::Matrix<double, kRest, Eigen::Dynamic> tails, weighed;
    tails.resize(kRest, Eigen::Index(n));
    // The products of each pair of functions and of each function with x, summed on lanes of their own.
    constexpr size_t kLanes = 8;
    enum { kU, kU2, kU3, kU4, kC, kS, kCu, kSu, kCu2, kSu2, kCC, kSS, kCS, kX, kXu, kXu2, kXC, kXS, kSums };
    std::array<std::array<double, kLanes>, kSums> l{};
    const double sine = f > 0 ? 1.0 : 0.0;
    // Without a rate a pass of its own: a choice per channel keeps the lanes from the vector registers.
    const auto sum = [&](auto weight) {
        Turn<kLanes>(2 * std::numbers::pi * f, (double(n) - 1) / 2, 0, n,
                     [&](size_t i, size_t j, double phaseC, double phaseS) {
                         const double w = sine * weight(i), c = w * phaseC, s = w * phaseS;
                         const double u = places[i], uu = u * u;
                         tails.col(Eigen::Index(i)) << 1, u, uu, c, s;
                         l[kU][j] += u;
                         l[kU2][j] += uu;
                         l[kU3][j] += uu * u;
                         l[kU4][j] += uu * uu;
                         l[kC][j] += c;
                         l[kS][j] += s;
                         l[kCu][j] += c * u;
                         l[kSu][j] += s * u;
                         l[kCu2][j] += c * uu;
                         l[kSu2][j] += s * uu;
                         l[kCC][j] += c * c;
                         l[kSS][j] += s * s;
                         l[kCS][j] += c * s;
                         l[kX][j] += x[i];
                         l[kXu][j] += x[i] * u;
                         l[kXu2][j] += x[i] * uu;
                         l[kXC][j] += x[i] * c;
                         l[kXS][j] += x[i] * s;
                     });
    };
    rate.empty() ? sum([](size_t) { return 1.0; }) : sum([&](size_t i) { return rate[i]; });
    std::array<double, kSums> t;
    for (size_t k = 0; k < kSums; ++k)
        t[k] = std::accumulate(l[k].begin(), l[k].end(), 0.0);
    Eigen::Matrix<double, kRest, kRest> normal;
    normal << double(n), t[kU], t[kU2], t[kC], t[kS], t[kU], t[kU2], t[kU3], t[kCu], t[kSu], t[kU2], t[kU3],
        t[kU4], t[kCu2], t[kSu2], t[kC], t[kCu], t[kCu2], t[kCC], t[kCS], t[kS], t[kSu], t[kSu2], t[kCS],
        t[kSS];
    const Rest products{t[kX], t[kXu], t[kXu2], t[kXC], t[kXS]};
    const auto decomposition = normal.completeOrthogonalDecomposition();
    const Rest fitted = decomposition.solve(products);
    const Eigen::Matrix<double, kRest, kRest> inverse = decomposition.pseudoInverse();
    // For a step from channel `at`: its column's residual beside the rest, and what it takes of x's.
    for (size_t k = n - 1; k-- > 1;)
        tails.col(Eigen::Index(k)) += tails.col(Eigen::Index(k + 1));
    weighed.noalias() = inverse * tails;
    double tailX = 0, best = -1;
    size_t at = n;
    for (size_t k = n - 1; k >= 1; --k) {
        tailX += x[k];
        const auto tail = tails.col(Eigen::Index(k));
        const double count = double(n - k), beside = count - tail.dot(weighed.col(Eigen::Index(k)));
        const double against = tailX - tail.dot(fitted);
        if (beside > 1e-9 * count && against * against / beside > best)
            best = against * against / beside, at = k;
    }
    return at;
}

double FitChangeAndSines(std::span<const double> x, size_t at, std::span<const double> frequencies,
                         std::span<const double> rate) {
    return FitAt(x, at, frequencies, rate).rss;
}

std::vector<SineFit> ChangeAndSinesLeave(std::span<const double> x, size_t at,
                                         std::span<const double> frequencies, std::span<double> left,
                                         std::span<const double> rate) {
    const Solved<Eigen::VectorXd> solved = FitAt(x, at, frequencies, rate);
    ChangeValues(solved.coefficients, at, left);
    std::vector<SineFit> sines(frequencies.size());
    std::vector<double> values(x.size());
    for (size_t k = 0; k < sines.size(); ++k) {
        sines[k] = {frequencies[k], 0, solved.coefficients[kSmooth + 1 + 2 * Eigen::Index(k)],
                    solved.coefficients[kSmooth + 2 + 2 * Eigen::Index(k)]};
        SineValues(sines[k], values);
        for (size_t i = 0; i < x.size(); ++i)
            left[i] += (rate.empty() ? 1.0 : rate[i]) * values[i];
    }
    for (size_t i = 0; i < x.size(); ++i)
        left[i] = x[i] - left[i];
    return sines;
}

std::vector<double> ChangeRate(std::span<const double> x, double mean, size_t at) {
    std::vector<double> rate(x.size());
    RelativeRate(FitAt(x, at, {}).coefficients, at, mean, rate);
    return rate;
}

Change FitChange(std::span<const double> x) {
    const size_t at = PlaceStep(x, 0);
    return {FitAt(x, at, {}).rss, at};
}

ChangeFit ClimbBesideChange(std::span<const double> y, size_t at, double start, double step, double lo,
                            double hi, std::span<const double> rate, bool place) {
    const SineBesideChange beside(y, at, rate);
    Solved<Vector> solved;
    const SineFit sine = ClimbWith(
        start, step, lo, hi, [&](double f) { return beside.Sine(f, solved); }, kChangeClimbSteps);
    return {{-sine.explained, place ? PlaceStep(y, sine.frequency, rate) : at}, sine};
}

ChangeFit FitChangeAndSine(std::span<const double> x, double mean, double start, double step, double lo,
                           double hi) {
    // The step is first placed beside the starting sine: a swing can draw a step placed alone elsewhere, and
    // the sine climbed beside that step would follow the step's misfit.
    ChangeFit fit{{0, PlaceStep(x, start)}, SineFit{start}};
    std::vector<double> rate(x.size());
    RelativeRate(FitAt(x, fit.step, std::span(&start, 1)).coefficients, fit.step, mean, rate);
    Solved<Vector> solved;
    // The step placed beside the sine, the rate that the sine swings with taken from the change, and the sine
    // climbed beside them, twice: the second time from close by.
    for (const double reach : {step, step / 4}) {
        fit = ClimbBesideChange(x, fit.step, fit.sine.frequency, reach, lo, hi, rate);
        SineBesideChange(x, fit.step, rate).Sine(fit.sine.frequency, solved);
        RelativeRate(solved.coefficients, fit.step, mean, rate);
    }
    const SineFit sine = SineBesideChange(x, fit.step, rate).Sine(fit.sine.frequency, solved);
    return {{-sine.explained, fit.step}, sine};
}

Levels FitLevels(std::span<const double> x, double price, size_t most) {
    const size_t n = x.size();
    std::vector<double> sums(n + 1, 0.0), squares(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        sums[i + 1] = sums[i] + x[i];
        squares[i + 1] = squares[i] + x[i] * x[i];
    }
    // What a run [a, b) leaves about its mean, and the best cut of it with what the cut takes.
    const auto leaves = [&](size_t a, size_t b) {
        const double s = sums[b] - sums[a];
        return squares[b] - squares[a] - s * s / double(b - a);
    };
    struct Cut {
        size_t a, b, at;
        double takes;
    };
    const auto bestCut = [&](size_t a, size_t b) {
        Cut cut{a, b, a, 0};
        const double whole = leaves(a, b);
        for (size_t c = a + 1; c < b; ++c)
            if (const double takes = whole - leaves(a, c) - leaves(c, b); takes > cut.takes)
                cut = {a, b, c, takes};
        return cut;
    };
    std::vector<Cut> runs = {bestCut(0, n)};
    Levels levels{leaves(0, n), 1};
    while (levels.dof < double(1 + 3 * most)) {
        const auto best = std::max_element(runs.begin(), runs.end(),
                                           [](const Cut& p, const Cut& q) { return p.takes < q.takes; });
        if (best == runs.end() || best->takes <= 3 * price)
            break;
        const Cut cut = *best;
        levels.rss -= cut.takes;
        levels.dof += 3;
        *best = bestCut(cut.a, cut.at);
        runs.push_back(bestCut(cut.at, cut.b));
    }
    return {std::max(0.0, levels.rss), levels.dof};
}

} // namespace trend99::detail
