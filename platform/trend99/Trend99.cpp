#include "platform/trend99/Trend99.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace trend99 {
namespace {

constexpr size_t kTextRoom = 99;         // a buffer of 100 characters with its terminating zero
constexpr size_t kMinWidth = 8;          // fewer channels carry no usable statistics
constexpr double kOversampling = 4;      // the tested frequencies, as counted for the error probability
constexpr double kStartOversampling = 2; // the spectrum the fits start from
// An interval tests the periods it holds at least this often: below it a change with one turn can pass
// for most of a swing, and the swing's period and depth have no fair fit.
constexpr double kCyclesHeld = 1.5;
// The longest sine that competes for the best fit, in cycles per interval: a shorter piece of a sine has at
// most one turn, which the non-periodic rival follows anyway.
constexpr double kLongestRival = 0.5;
// How many standard errors of its frequency a best fit may lie beyond the tested periods and still count as a
// swing at their edge.
constexpr double kEdgeErrors = 3;
// Two fits this close, in cycles per interval, lie on one peak.
constexpr double kSamePeak = 0.5;
constexpr int kGoldenSteps = 14;
constexpr int kClimbMoves = 16;
constexpr int kCurveDegree = 4;     // the smooth curve of the non-linear test
constexpr double kTrendShare = 0.5; // of the departure from the mean beyond Poisson scatter

// The logarithm of the upper tail of the standard normal distribution, without underflow far out.
double LogUpperNormalTail(double z) {
    if (z < 8)
        return std::log(0.5 * std::erfc(z / std::numbers::sqrt2));
    const double z2 = z * z;
    return -0.5 * z2 - std::log(z) - 0.5 * std::log(2 * std::numbers::pi) +
           std::log(1 - 1 / z2 + 3 / (z2 * z2));
}

// The logarithm of the upper tail of chi-square with k degrees of freedom at x (Wilson-Hilferty).
double LogChiSquareTail(double x, double k) {
    const double v = 2 / (9 * k);
    const double z = (std::cbrt(x / k) - (1 - v)) / std::sqrt(v);
    return LogUpperNormalTail(z);
}

// The logarithm of the upper tail of chi-square with 3 degrees of freedom at x, exactly: erfc(z) +
// sqrt(2 x / pi) exp(-x / 2) with z = sqrt(x / 2), without underflow far out.
double LogChiSquare3Tail(double x) {
    if (!(x > 0))
        return 0;
    const double z = std::sqrt(x / 2);
    if (z < 8)
        return std::log(std::erfc(z) + std::sqrt(2 * x / std::numbers::pi) * std::exp(-x / 2));
    return -x / 2 + std::log(std::sqrt(2 * x / std::numbers::pi) +
                             (1 - 1 / (2 * z * z)) / (z * std::sqrt(std::numbers::pi)));
}

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

std::string Signed(double value, int decimals) {
    const std::string text = Fixed(value, decimals);
    return text.front() == '-' ? text : "+" + text;
}

struct Finding {
    double logP = 0;
    double value = 0;  // period in seconds, slope in per cent a minute, deviation in per cent, variance ratio
    double value2 = 0; // relative amplitude in per cent (periodic only)
};

struct Interval {
    std::optional<Finding> linear;
    std::optional<Finding> curved;
    std::optional<Finding> periodic; // empty when the period band does not fit the interval
    Finding dispersion;
};

// A phase turning by `w` radians a channel, counted from `centre`: cos and sin by rotation, without a
// call per channel.
struct Turning {
    double c, s, cw, sw;
    Turning(double w, double centre)
        : c(std::cos(w * centre)), s(-std::sin(w * centre)), cw(std::cos(w)), sw(std::sin(w)) {}
    void Next() {
        const double next = c * cw - s * sw;
        s = s * cw + c * sw;
        c = next;
    }
};

// In-place radix-2 transform of a power-of-two length, on interleaved real and imaginary parts.
class Fft {
public:
    explicit Fft(size_t size) : size_(size), twiddles_(size) {
        for (size_t k = 0; k < size / 2; ++k) {
            twiddles_[2 * k] = std::cos(-2 * std::numbers::pi * double(k) / double(size));
            twiddles_[2 * k + 1] = std::sin(-2 * std::numbers::pi * double(k) / double(size));
        }
    }
    void Transform(double* x) const {
        const size_t n = size_;
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j) {
                std::swap(x[2 * i], x[2 * j]);
                std::swap(x[2 * i + 1], x[2 * j + 1]);
            }
        }
        const double* w = twiddles_.data();
        for (size_t half = 1; half < n; half <<= 1) {
            const size_t stride = n / (2 * half);
            for (size_t start = 0; start < n; start += 2 * half)
                for (size_t k = 0; k < half; ++k) {
                    double* a = x + 2 * (start + k);
                    double* b = a + 2 * half;
                    const double wr = w[2 * k * stride], wi = w[2 * k * stride + 1];
                    const double vr = b[0] * wr - b[1] * wi, vi = b[0] * wi + b[1] * wr;
                    b[0] = a[0] - vr;
                    b[1] = a[1] - vi;
                    a[0] += vr;
                    a[1] += vi;
                }
        }
    }

private:
    size_t size_;
    std::vector<double> twiddles_;
};

// The tested frequencies of every interval of one series, in cycles per channel: the band's, where the
// interval holds them at least kCyclesHeld times and two channels resolve them. `count` of them lie a
// quarter of the interval's Fourier spacing apart.
struct Grid {
    double first = 0, last = 0;
    size_t count = 0;
    bool longCut = false;  // band periods longer than the interval holds kCyclesHeld times left out
    bool shortCut = false; // periods shorter than two channels left out
};

std::optional<Grid> SearchGrid(size_t width, double seconds, const TrendParameters& p) {
    if (p.nMinPeriod <= 0 || p.nMaxPeriod <= 0)
        return std::nullopt;
    const double n = double(width);
    const double shortest = std::min(p.nMinPeriod, p.nMaxPeriod);
    const double longest = std::max(p.nMinPeriod, p.nMaxPeriod);
    Grid grid;
    grid.first = std::max(seconds / longest, kCyclesHeld / n);
    grid.last = std::min(seconds / shortest, 0.5);
    if (!(grid.first <= grid.last))
        return std::nullopt;
    grid.count = size_t(std::floor((grid.last - grid.first) * kOversampling * n)) + 1;
    grid.longCut = seconds / longest < grid.first;
    grid.shortCut = grid.last < seconds / shortest;
    return grid;
}

// The periodogram |sum of y[j] exp(-2 pi i k j / size)|^2 of a zero-padded interval, k = 0 .. size / 2: every
// frequency the interval resolves, kStartOversampling times finer than its Fourier spacing or more. The
// real series is transformed as a complex one of half the length, even channels real, odd imaginary.
class Spectrum {
public:
    explicit Spectrum(size_t width)
        : size_(std::bit_ceil(size_t(kStartOversampling) * width)), fft_(size_ / 2), work_(size_) {}
    double Step() const { return 1 / double(size_); }
    void Powers(std::span<const double> y, std::vector<double>& powers) {
        std::fill(work_.begin(), work_.end(), 0.0);
        std::copy(y.begin(), y.end(), work_.begin());
        double* z = work_.data();
        fft_.Transform(z);
        // X[k] = E[k] + exp(-2 pi i k / size) O[k], with E and O the transforms of the even and odd channels:
        // E[k] = (Z[k] + conj Z[m - k]) / 2, O[k] = (Z[k] - conj Z[m - k]) / 2i, m = size / 2.
        const size_t m = size_ / 2;
        powers.resize(m + 1);
        Turning t(-2 * std::numbers::pi / double(size_), 0);
        for (size_t k = 0; k <= m; ++k, t.Next()) {
            const size_t a = k % m, b = (m - k) % m;
            const double zr = z[2 * a], zi = z[2 * a + 1], cr = z[2 * b], ci = -z[2 * b + 1];
            const double er = (zr + cr) / 2, ei = (zi + ci) / 2;
            const double or_ = (zi - ci) / 2, oi = -(zr - cr) / 2;
            const double xr = er + t.c * or_ - t.s * oi;
            const double xi = ei + t.c * oi + t.s * or_;
            powers[k] = xr * xr + xi * xi;
        }
    }
    // The frequency of the largest power in [lo, hi].
    double Strongest(const std::vector<double>& powers, double lo, double hi) const {
        const size_t from = size_t(std::ceil(lo * double(size_)));
        const size_t to = std::min(powers.size() - 1, size_t(std::floor(hi * double(size_))));
        if (from > to)
            return std::clamp(lo, 0.0, 0.5);
        const auto it =
            std::max_element(powers.begin() + ptrdiff_t(from), powers.begin() + ptrdiff_t(to) + 1);
        return double(it - powers.begin()) / double(size_);
    }
    double Power(const std::vector<double>& powers, double f) const {
        return powers[std::min(powers.size() - 1, size_t(std::lround(f * double(size_))))];
    }

private:
    size_t size_;
    Fft fft_;
    std::vector<double> work_;
};

// A sine of one frequency fitted beside a line: on the line's residuals, with the phase counted from the
// interval's centre, so that the cosine is even and the sine odd; the constant then takes only the
// cosine's mean and the slope only the sine's trend, and the two amplitudes separate.
struct SineFit {
    double frequency = 0; // cycles per channel
    double explained = 0; // the sum of squares the sine takes from the residuals
    double cosine = 0, sine = 0;
    double Amplitude() const { return std::hypot(cosine, sine); }
};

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

// The peak of the line-and-sine fit that `f` lies on, within [lo, hi]: golden-section searches a step either
// side, moved on while the best lies at a search's end, so that a start on a peak's flank climbs to its top.
SineFit Climb(std::span<const double> residuals, double f, double step, double lo, double hi) {
    const auto explained = [&](double x) { return FitSine(residuals, x).explained; };
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    for (int move = 0; move < kClimbMoves; ++move) {
        double a = std::max(lo, f - step), b = std::min(hi, f + step);
        const double from = a, to = b;
        double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
        double v1 = explained(x1), v2 = explained(x2);
        for (int i = 0; i < kGoldenSteps; ++i) {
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
    return FitSine(residuals, f);
}

// The least-squares curve with at most one turn: the better of a rise then a fall and a fall then a rise,
// each part monotone by pooling adjacent violators. It follows every ramp, step, decay and S-shaped rise, a
// ramp that stops, and a decay on a ramp of either sign; a swing that turns twice or more it cannot follow.
class OneTurnFit {
public:
    struct Result {
        double rss = 0;    // the residual sum of squares
        double levels = 0; // of the curve: its degrees of freedom
    };
    // `fit` receives the curve.
    Result Fit(std::span<const double> y, std::vector<double>& fit) {
        const size_t n = y.size();
        head_.resize(n + 1);
        tail_.resize(n + 1);
        double best = std::numeric_limits<double>::infinity();
        size_t split = 0;
        bool peak = true;
        // A rise then a fall, and a fall then a rise: the residuals of every head and every tail.
        for (const bool rise : {true, false}) {
            Pool(y, false, rise ? +1 : -1, head_.data(), nullptr);
            Pool(y, true, rise ? +1 : -1, tail_.data(), nullptr);
            for (size_t m = 0; m <= n; ++m)
                if (const double v = head_[m] + tail_[n - m]; v < best) {
                    best = v;
                    split = m;
                    peak = rise;
                }
        }
        fit.resize(n);
        Result result;
        result.levels = double(Pool(y.first(split), false, peak ? +1 : -1, nullptr, fit.data()) +
                               Pool(y.subspan(split), true, peak ? +1 : -1, nullptr, fit.data() + split));
        const double *v = y.data(), *f = fit.data();
        for (size_t i = 0; i < n; ++i)
            result.rss += (v[i] - f[i]) * (v[i] - f[i]);
        return result;
    }

private:
    struct Block {
        double sum, count;
    };
    // Pools y, read forwards or backwards, into a run that does not fall (`sign` +1) or does not rise (-1)
    // in the order read. `rss[k]` receives the residual sum of squares of the first k values read; `out`,
    // when given, the fitted values in place. Returns the number of levels.
    size_t Pool(std::span<const double> y, bool backwards, double sign, double* rss, double* out) {
        const size_t n = y.size();
        if (blocks_.size() < n)
            blocks_.resize(n);
        Block* stack = blocks_.data();
        const double* v = y.data();
        size_t top = 0;
        double squares = 0, pooled = 0; // sum of y^2, and of sum^2 / count over the blocks
        if (rss)
            rss[0] = 0;
        for (size_t k = 0; k < n; ++k) {
            const double value = sign * v[backwards ? n - 1 - k : k];
            double sum = value, count = 1;
            squares += value * value;
            pooled += value * value;
            while (top > 0 && stack[top - 1].sum * count >= sum * stack[top - 1].count) {
                const Block& below = stack[--top];
                pooled -= below.sum * below.sum / below.count + sum * sum / count;
                sum += below.sum;
                count += below.count;
                pooled += sum * sum / count;
            }
            stack[top++] = {sum, count};
            if (rss)
                rss[k + 1] = squares > pooled ? squares - pooled : 0;
        }
        if (out) {
            size_t k = 0;
            for (size_t b = 0; b < top; ++b)
                for (double j = 0; j < stack[b].count; ++j, ++k)
                    out[backwards ? n - 1 - k : k] = sign * stack[b].sum / stack[b].count;
        }
        return top;
    }

    std::vector<Block> blocks_;
    std::vector<double> head_, tail_;
};

// Polynomials of degree 0 to kCurveDegree, orthogonal over the interval's channels, evaluated by their
// three-term recurrence p[d] = t p[d-1] - beta[d] p[d-2], with t running from -1 to 1 over the interval;
// the channels lie symmetric about its centre.
class Polynomials {
public:
    explicit Polynomials(size_t width) : width_(width) {
        norms_[0] = double(width);
        for (size_t d = 1; d < kTerms; ++d) {
            if (d >= 2)
                beta_[d] = norms_[d - 1] / norms_[d - 2];
            double sum = 0, p[kTerms];
            for (size_t i = 0; i < width; ++i) {
                Values(i, p);
                sum += p[d] * p[d];
            }
            norms_[d] = sum;
        }
    }
    static constexpr size_t kTerms = kCurveDegree + 1;
    void Values(size_t i, double* p) const {
        p[0] = 1;
        p[1] = (2 * double(i) - (double(width_) - 1)) / double(width_);
        for (size_t d = 2; d < kTerms; ++d)
            p[d] = p[1] * p[d - 1] - beta_[d] * p[d - 2];
    }
    double Norm(size_t d) const { return norms_[d]; }

private:
    size_t width_;
    double norms_[kTerms] = {}, beta_[kTerms] = {};
};

// Buffers and transforms shared by the intervals of one series, all of one width.
struct Workspace {
    explicit Workspace(size_t width) : polynomials(width), spectrum(width) {}
    Polynomials polynomials;
    Spectrum spectrum;
    OneTurnFit oneTurn;
    std::vector<double> x, residuals, powers, y;
};

// The sum of squares that a sine of frequency `f` takes from y beside a constant.
double SineBesideConstant(std::span<const double> y, double f) {
    const size_t width = y.size();
    const double n = double(width);
    const double* v = y.data();
    Turning phase(2 * std::numbers::pi * f, (n - 1) / 2);
    double sy = 0, syc = 0, sys = 0, sc = 0, scc = 0;
    for (size_t i = 0; i < width; ++i) {
        sy += v[i];
        syc += v[i] * phase.c;
        sys += v[i] * phase.s;
        sc += phase.c;
        scc += phase.c * phase.c;
        phase.Next();
    }
    // The cosine beside the constant, and the sine, which is odd about the centre, alone.
    double explained = 0;
    if (const double dc = scc - sc * sc / n; dc > 1e-9 * n)
        explained += (syc - sc * sy / n) * (syc - sc * sy / n) / dc;
    if (const double ds = n - scc; ds > 1e-9 * n)
        explained += sys * sys / ds;
    return explained;
}

// The sum of squares that least squares in three functions takes from y, given their products `a` and
// their products with y, `b`. A function the others stand for (a pivot lost to rounding) is left out.
double Explained3(double a[3][3], double b[3]) {
    double l[3][3] = {}, z[3] = {}, explained = 0;
    for (int i = 0; i < 3; ++i) {
        double d = a[i][i];
        for (int k = 0; k < i; ++k)
            d -= l[i][k] * l[i][k];
        if (!(d > 1e-9 * a[i][i]))
            continue; // l[i][*] stays 0: the function adds nothing
        l[i][i] = std::sqrt(d);
        for (int j = i + 1; j < 3; ++j) {
            double v = a[j][i];
            for (int k = 0; k < i; ++k)
                v -= l[j][k] * l[i][k];
            l[j][i] = v / l[i][i];
        }
        double v = b[i];
        for (int k = 0; k < i; ++k)
            v -= l[i][k] * z[k];
        z[i] = v / l[i][i];
        explained += z[i] * z[i];
    }
    return explained;
}

// The residual sum of squares of a line and sines of frequencies f1 and f2, least squares. The constant and
// the cosines are even about the centre, the slope and the sines odd: two separate sets of three.
double LineAndTwoSines(std::span<const double> y, double f1, double f2) {
    const size_t width = y.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    const double* v = y.data();
    Turning p1(2 * std::numbers::pi * f1, centre), p2(2 * std::numbers::pi * f2, centre);
    double even[3][3] = {}, odd[3][3] = {}, ye[3] = {}, yo[3] = {}, squares = 0;
    for (size_t i = 0; i < width; ++i) {
        const double e[3] = {1, p1.c, p2.c}, o[3] = {double(i) - centre, p1.s, p2.s};
        for (int j = 0; j < 3; ++j) {
            ye[j] += v[i] * e[j];
            yo[j] += v[i] * o[j];
            for (int k = 0; k <= j; ++k) {
                even[j][k] += e[j] * e[k];
                odd[j][k] += o[j] * o[k];
            }
        }
        squares += v[i] * v[i];
        p1.Next();
        p2.Next();
    }
    for (int j = 0; j < 3; ++j)
        for (int k = j + 1; k < 3; ++k) {
            even[j][k] = even[k][j];
            odd[j][k] = odd[k][j];
        }
    return std::max(0.0, squares - Explained3(even, ye) - Explained3(odd, yo));
}

// The periodic test of one interval (see the header). `sLine` is the residual sum of squares of the line.
Finding Periodicity(Workspace& ws, double mean, double seconds, const Grid& grid, double sLine) {
    const std::span<const double> x(ws.x);
    const size_t n = x.size();
    const double nn = double(n);
    const double step = ws.spectrum.Step();
    const double low = kLongestRival / nn;

    // The one-turn curve, and in `ws.y` what it leaves.
    const OneTurnFit::Result alone = ws.oneTurn.Fit(x, ws.y);
    for (size_t i = 0; i < n; ++i)
        ws.y[i] = x[i] - ws.y[i];
    // The starts: the strongest sine among the tested periods and outside them, beside the line and beside
    // the one-turn curve.
    std::vector<double> starts;
    const auto look = [&](std::span<const double> y) {
        ws.spectrum.Powers(y, ws.powers);
        starts.push_back(ws.spectrum.Strongest(ws.powers, grid.first, grid.last));
        const double longer = ws.spectrum.Strongest(ws.powers, low, grid.first);
        const double shorter = ws.spectrum.Strongest(ws.powers, grid.last, 0.5);
        starts.push_back(
            ws.spectrum.Power(ws.powers, longer) > ws.spectrum.Power(ws.powers, shorter) ? longer : shorter);
    };
    look(ws.residuals);
    look(ws.y);

    struct Candidate {
        SineFit sine;
        double gain = 0;       // beyond the one-turn curve, in units of twice the scatter
        double besideLine = 0; // beyond the line, likewise
        bool tested = false;
    };
    std::vector<Candidate> candidates;
    const double oneTurnVariance = std::max(alone.rss / std::max(1.0, nn - alone.levels), 1e-6 * mean);
    for (const double start : starts) {
        const SineFit sine = Climb(ws.residuals, start, step, low, 0.5);
        if (std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                return std::abs(c.sine.frequency - sine.frequency) < kSamePeak / nn;
            }))
            continue;
        const double variance = std::max((sLine - sine.explained) / (nn - 5), 1e-6 * mean);
        // A best fit within kEdgeErrors standard errors of its frequency (Cramer-Rao, for a sine in white
        // scatter) beyond the tested band's edge is a swing at that edge.
        const double amplitude = std::max(sine.Amplitude(), 1e-9 * mean);
        const double spread =
            std::sqrt(24 * variance / (amplitude * amplitude * nn * (nn * nn - 1))) / (2 * std::numbers::pi);
        // Beyond the one-turn curve: line and sine in its place, or the sine beside it; the better of the two
        // pays for its choice with a factor 2 in the error probability.
        const double instead = (alone.rss - (sLine - sine.explained)) / (2 * variance);
        const double besideCurve = SineBesideConstant(ws.y, sine.frequency) / (2 * oneTurnVariance);
        candidates.push_back({sine, std::max(instead, besideCurve) - std::log(2.0),
                              sine.explained / (2 * variance),
                              sine.frequency >= grid.first - kEdgeErrors * spread &&
                                  sine.frequency <= grid.last + kEdgeErrors * spread});
    }
    // The swing among the tested periods: the one that explains the most both beside the one-turn curve and
    // beside the line. Beside the curve alone, an overtone of a swing held one and a half times can win (the
    // curve takes the swing's main turn), and beside the line alone, a slow change.
    const auto worth = [](const Candidate& c) { return std::min(c.gain, c.besideLine); };
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates)
        if (c.tested && (!best || worth(c) > worth(*best)))
            best = &c;
    if (!best)
        return Finding{}; // no swing among the tested periods: what leaks into them comes from outside
    // Beside each swing outside the tested periods, the swing inside them must explain as much again.
    double gain = best->gain;
    for (const Candidate& c : candidates)
        if (!c.tested) {
            const double both = LineAndTwoSines(x, best->sine.frequency, c.sine.frequency);
            const double variance = std::max(both / (nn - 8), 1e-6 * mean);
            gain = std::min(gain, (sLine - c.sine.explained - both) / (2 * variance));
        }
    return Finding{std::min(0.0, std::log(double(grid.count)) - gain),
                   seconds / std::clamp(best->sine.frequency, grid.first, grid.last),
                   std::min(best->sine.Amplitude() / mean * 100, 999.0)};
}

Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds,
                  const std::optional<Grid>& grid, Workspace& ws) {
    const size_t width = counts.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    ws.x.resize(width);
    double stc = 0, constant = 0;
    for (size_t i = 0; i < width; ++i) {
        ws.x[i] = double(counts[i]) - mean;
        stc += (double(i) - centre) * ws.x[i];
        constant += ws.x[i] * ws.x[i];
    }
    const double stt = n * (n * n - 1) / 12;
    const double slope = stc / stt;

    ws.residuals.resize(width);
    double squares = 0;
    for (size_t i = 0; i < width; ++i) {
        ws.residuals[i] = ws.x[i] - slope * (double(i) - centre);
        squares += ws.residuals[i] * ws.residuals[i];
    }
    // Slope, curve and period are judged against the interval's own scatter, so that extra-Poisson noise
    // shows as excess scatter and not as a trend; the floor keeps a perfectly straight series finite.
    const double variance = std::max(squares / (n - 2), 1e-6 * mean);

    Interval out;
    const double z = slope / std::sqrt(variance / stt);
    out.linear =
        Finding{std::log(2.0) + LogUpperNormalTail(std::abs(z)), slope / mean / seconds * 60 * 100, 0};
    out.dispersion = Finding{LogChiSquareTail(squares / mean, n - 2), squares / mean / (n - 2), 0};

    // The curve: what the polynomials of degree 2 and above take from the line's residuals.
    const Polynomials& poly = ws.polynomials;
    constexpr size_t kTerms = Polynomials::kTerms;
    double projections[kTerms] = {}, p[kTerms];
    for (size_t i = 0; i < width; ++i) {
        poly.Values(i, p);
        for (size_t d = 2; d < kTerms; ++d)
            projections[d] += ws.residuals[i] * p[d];
    }
    double curved = 0;
    for (size_t d = 2; d < kTerms; ++d)
        curved += projections[d] * projections[d] / poly.Norm(d);
    double deviation = 0;
    for (size_t i = 0; i < width; ++i) {
        poly.Values(i, p);
        double v = 0;
        for (size_t d = 2; d < kTerms; ++d)
            v += projections[d] / poly.Norm(d) * p[d];
        deviation = std::max(deviation, std::abs(v));
    }
    const double degrees = double(kTerms - 2);
    const double curveVariance = std::max((squares - curved) / (n - 2 - degrees), 1e-6 * mean);
    static_assert(kTerms - 2 == 3, "the curve's test is chi-square with 3 degrees of freedom");
    out.curved =
        Finding{LogChiSquare3Tail(curved / curveVariance), std::min(deviation / mean * 100, 999.0), 0};
    // A line, or a line and the curve, that take less than half of the departure from the mean beyond Poisson
    // scatter name no trend: the rate moves faster than they do (a swing outside the band, say), and that is
    // excess scatter.
    const double departure = constant - (n - 1) * mean, line = constant - squares;
    if (line < kTrendShare * departure)
        out.linear->logP = 0;
    if (line + curved < kTrendShare * departure)
        out.curved->logP = 0;

    if (grid)
        out.periodic = Periodicity(ws, mean, seconds, *grid, squares);
    return out;
}

// The band's periods that no interval could test, and none when the grid spans the band. At most 41
// characters, which the rate notes leave with four-digit counts, and no comma, which would split the text
// where the spectrum file is read back by items.
std::string CoverageNote(const std::optional<Grid>& grid, double seconds) {
    if (!grid)
        return "period band not covered";
    const std::string longest = Fixed(seconds / grid->first, 1), shortest = Fixed(seconds / grid->last, 1);
    if (grid->longCut && grid->shortCut)
        return "only periods " + shortest + "-" + longest + " s tested";
    if (grid->longCut)
        return "periods above " + longest + " s not tested";
    if (grid->shortCut)
        return "periods below " + shortest + " s not tested";
    return {};
}

std::string Clip(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (text.size() > kTextRoom)
        text.resize(kTextRoom);
    return text;
}

TrendOutcome NotEvaluated(const std::string& why) {
    return {"Not evaluated", Clip(why)};
}

std::string Share(int part, int whole) {
    return std::to_string(part) + " of " + std::to_string(whole);
}

std::string Of(int part, int whole) {
    return Share(part, whole) + " intervals";
}

} // namespace

TrendOutcome AnalyseSeries(std::span<const int32_t> counts, uint16_t timePerChannel,
                           const TrendParameters& parameters) {
    if (timePerChannel == 0)
        return NotEvaluated("Time per channel 0: the series is not evaluable");
    const auto first = std::find_if(counts.begin(), counts.end(), [](int32_t c) { return c != 0; });
    if (first == counts.end())
        return NotEvaluated("The series holds no counts");
    const auto last = std::find_if(counts.rbegin(), counts.rend(), [](int32_t c) { return c != 0; }).base();
    const std::span<const int32_t> measured(first, last);
    if (measured.size() < kMinWidth)
        return NotEvaluated("Fewer than " + std::to_string(kMinWidth) + " measured channels");
    const double alpha = double(parameters.fErrorProbability) / 100;
    if (!(alpha > 0 && alpha < 1))
        return NotEvaluated("Error probability out of range");

    std::string notes;
    auto note = [&notes](const std::string& text) { notes += (notes.empty() ? "" : "; ") + text; };

    size_t width = size_t(std::max<int>(parameters.nIntervalWidth, int(kMinWidth)));
    if (width > measured.size()) {
        width = measured.size();
        note("interval narrowed to " + std::to_string(width) + " channels");
    }
    const size_t step = std::max<size_t>(1, width / 2);
    std::vector<size_t> starts;
    for (size_t s = 0; s + width <= measured.size(); s += step)
        starts.push_back(s);
    // The tail that half steps leave over gets an interval of its own, ending with the series.
    if (starts.back() + width < measured.size())
        starts.push_back(measured.size() - width);

    const double seconds = double(timePerChannel) / 100;
    const std::optional<Grid> grid = SearchGrid(width, seconds, parameters);
    Workspace workspace(width);
    int below = 0, above = 0, tests = 0;
    std::vector<Interval> intervals;
    for (const size_t s : starts) {
        const auto window = measured.subspan(s, width);
        double sum = 0;
        for (const int32_t c : window)
            sum += double(c);
        const double mean = sum / double(width);
        const double rate = mean / seconds;
        if (mean <= 0 || rate < double(parameters.lMinCountingRate)) {
            ++below;
            continue;
        }
        if (rate > double(parameters.lMaxCountingRate)) {
            ++above;
            continue;
        }
        intervals.push_back(Evaluate(window, mean, seconds, grid, workspace));
        tests += intervals.back().periodic ? 4 : 3;
    }
    const int total = int(starts.size());
    // Worded short, so that all three fit the text whole even with four-digit counts and both band edges.
    if (below > 0)
        note(Share(below, total) + " below min rate");
    if (above > 0)
        note(Share(above, total) + " above max rate");
    if (!intervals.empty())
        if (const std::string coverage = CoverageNote(grid, seconds); !coverage.empty())
            note(coverage);
    if (intervals.empty())
        return {"Not evaluated", Clip(notes)};

    const double threshold = std::log(alpha / tests);
    struct Strongest {
        int hits = 0;
        std::optional<Finding> finding;
        void Take(const std::optional<Finding>& f, double limit) {
            if (!f || f->logP >= limit)
                return;
            ++hits;
            if (!finding || f->logP < finding->logP)
                finding = f;
        }
    } periodic, curved, linear, scatter;
    for (const Interval& i : intervals) {
        periodic.Take(i.periodic, threshold);
        curved.Take(i.curved, threshold);
        linear.Take(i.linear, threshold);
        scatter.Take(i.dispersion, threshold);
    }
    const int evaluated = int(intervals.size());
    std::string result;
    if (periodic.finding)
        result = "Periodic trend: T=" + Fixed(periodic.finding->value, 1) + " s, amplitude " +
                 Fixed(periodic.finding->value2, 1) + " %, in " + Of(periodic.hits, evaluated);
    else if (curved.finding)
        result = "Non-linear trend: up to " + Fixed(curved.finding->value, 1) +
                 " % off a straight line, in " + Of(curved.hits, evaluated);
    else if (linear.finding)
        result =
            "Linear trend: " + Signed(linear.finding->value, 2) + " %/min, in " + Of(linear.hits, evaluated);
    else if (scatter.finding)
        result = "Excess scatter: variance " + Fixed(scatter.finding->value, 2) + " x Poisson, in " +
                 Of(scatter.hits, evaluated);
    else
        result = "No trend: Poisson scatter in " + Of(evaluated, total);
    return {Clip(result), Clip(notes)};
}

namespace {

struct Engine {
    bool ready = false;
    TrendOutcome outcome;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void Put(char* buffer, const std::string& text) {
    const size_t n = std::min(text.size(), kTextRoom);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

void TrendGetVersion(char* buffer) {
    Put(buffer, kVersion);
}

void TrendStart(const int32_t* counts, int16_t channels, uint16_t timePerChannel,
                const TrendParameters* parameters) {
    Engine& engine = TheEngine();
    const size_t n = counts && channels > 0 ? size_t(channels) : 0;
    const TrendParameters p = parameters ? *parameters : TrendParameters{};
    engine.outcome = AnalyseSeries(std::span<const int32_t>(counts, n), timePerChannel, p);
    engine.ready = true;
}

uint8_t TrendGetProgress() {
    return 100;
}

int16_t TrendGetResult(char* result, char* errors) {
    Engine& engine = TheEngine();
    if (!engine.ready) {
        Put(result, "");
        Put(errors, "No analysis started");
        return 0;
    }
    Put(result, engine.outcome.result);
    Put(errors, engine.outcome.errors);
    return 0;
}

} // namespace trend99
