#include "platform/trend99/Trend99.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace trend99 {
namespace {

constexpr size_t kTextRoom = 99; // a buffer of 100 characters with its terminating zero
constexpr size_t kMinWidth = 8;  // fewer channels carry no usable statistics
constexpr double kOversampling = 4;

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
    double value = 0;  // period in seconds, slope in per cent a minute, or the variance ratio
    double value2 = 0; // relative amplitude in per cent (periodic only)
};

struct Interval {
    std::optional<Finding> linear;
    std::optional<Finding> periodic; // empty when the period band does not fit the interval
    Finding dispersion;
};

using Complex = std::complex<double>;

// In-place radix-2 transform of a power-of-two length; `inverse` leaves the result unscaled.
class Fft {
public:
    explicit Fft(size_t size) : twiddles_(size / 2) {
        for (size_t k = 0; k < twiddles_.size(); ++k)
            twiddles_[k] = std::polar(1.0, -2 * std::numbers::pi * double(k) / double(size));
    }
    void Transform(std::vector<Complex>& x, bool inverse) const {
        const size_t n = x.size();
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(x[i], x[j]);
        }
        for (size_t half = 1; half < n; half <<= 1) {
            const size_t stride = n / (2 * half);
            for (size_t start = 0; start < n; start += 2 * half)
                for (size_t k = 0; k < half; ++k) {
                    const Complex w = inverse ? std::conj(twiddles_[k * stride]) : twiddles_[k * stride];
                    const Complex v = x[start + k + half] * w;
                    x[start + k + half] = x[start + k] - v;
                    x[start + k] += v;
                }
        }
    }

private:
    std::vector<Complex> twiddles_;
};

// The frequencies searched in every interval of one series: `count` of them from `first` cycles per channel
// on, a quarter of the interval's Fourier spacing apart.
struct Grid {
    double first = 0;
    double step = 0;
    size_t count = 0;
    double last = 0; // the band's upper edge, which the fit may reach between grid points
    // The fit's lower edge: the band's, but at least one cycle in the interval. Periods longer than half the
    // interval lie below `first`: the grid leaves them out, since fewer than two cycles give no fair power to
    // decide on, but the fit reaches them. Below one cycle a sine fits any curvature of the series.
    double reach = 0;
    bool shortCut = false; // periods shorter than two channels left out
};

// The periodogram of an interval at every grid frequency at once (chirp-z transform): the same sums as one
// Fourier sum per frequency, at the cost of three transforms of a few times the interval's length.
class Periodogram {
public:
    Periodogram(size_t width, const Grid& grid)
        : width_(width), count_(grid.count), size_(std::bit_ceil(width + grid.count - 1)), fft_(size_),
          lead_(width), kernel_(size_), work_(size_) {
        // The chirp's phase pi * step * m^2 with step = 1 / (4 width) repeats after 8 width in m^2; reducing
        // it in whole numbers keeps it exact for long intervals.
        const uint64_t period = 8 * uint64_t(width);
        const auto chirp = [&](uint64_t m) {
            return std::polar(1.0, std::numbers::pi * double(m * m % period) / double(4 * width));
        };
        for (size_t j = 0; j < width; ++j) {
            const double turns = grid.first * double(j);
            lead_[j] =
                std::polar(1.0, -2 * std::numbers::pi * (turns - std::floor(turns))) * std::conj(chirp(j));
        }
        for (size_t k = 0; k < count_; ++k)
            kernel_[k] = chirp(k);
        for (size_t j = 1; j < width; ++j)
            kernel_[size_ - j] = chirp(j);
        fft_.Transform(kernel_, false);
    }
    // |sum of x[j] exp(-2 pi i f j)|^2 for each grid frequency f.
    void Powers(std::span<const double> x, std::vector<double>& powers) {
        std::fill(work_.begin(), work_.end(), Complex());
        for (size_t j = 0; j < width_; ++j)
            work_[j] = x[j] * lead_[j];
        fft_.Transform(work_, false);
        for (size_t i = 0; i < size_; ++i)
            work_[i] *= kernel_[i];
        fft_.Transform(work_, true);
        powers.resize(count_);
        const double scale = 1 / (double(size_) * double(size_));
        for (size_t k = 0; k < count_; ++k)
            powers[k] = std::norm(work_[k]) * scale;
    }

private:
    size_t width_, count_, size_;
    Fft fft_;
    std::vector<Complex> lead_, kernel_, work_;
};

// A least-squares fit of line + sine at one frequency, on the residuals of the line alone. With the phase
// counted from the interval's centre the cosine is even and the sine odd, so the constant takes only the
// cosine's mean and the slope only the sine's trend, and the two amplitudes separate.
struct SineFit {
    double explained = 0; // the sum of squares the sine takes from the residuals
    double cosine = 0, sine = 0;
    double level = 0; // the constant of the fit
};

SineFit FitSine(std::span<const double> residuals, double mean, double f) {
    const size_t width = residuals.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    const double w = 2 * std::numbers::pi * f;
    const Complex turn = std::polar(1.0, w);
    Complex phase = std::polar(1.0, -w * centre);
    double rc = 0, rs = 0, sumC = 0, sumCC = 0, sumTS = 0;
    for (size_t i = 0; i < width; ++i) {
        const double c = phase.real(), s = phase.imag();
        rc += residuals[i] * c;
        rs += residuals[i] * s;
        sumC += c;
        sumCC += c * c;
        sumTS += (double(i) - centre) * s;
        phase *= turn;
    }
    const double stt = n * (n * n - 1) / 12;
    const double dc = sumCC - sumC * sumC / n;
    const double ds = (n - sumCC) - sumTS * sumTS / stt;
    SineFit fit;
    // A sine the line or the constant can stand for carries no period of its own.
    if (dc > 1e-9 * n)
        fit.cosine = rc / dc;
    if (ds > 1e-9 * n)
        fit.sine = rs / ds;
    fit.explained = fit.cosine * rc + fit.sine * rs;
    fit.level = mean - fit.cosine * sumC / n;
    return fit;
}

struct Fit {
    double frequency = 0;
    double explained = -1;
};

// The frequency in [lo, hi] whose sine explains the most: a coarse look first, at least two a grid step, so
// that the search after it stays on one side of the peak. `atLow` tells a best that lies at `lo` or within
// one look of it, where the peak may lie beyond the bound.
struct BoundedFit : Fit {
    bool atLow = false;
};

BoundedFit BestFit(std::span<const double> residuals, double mean, double lo, double hi, double step) {
    const auto explained = [&](double x) { return FitSine(residuals, mean, x).explained; };
    if (!(lo < hi))
        return {{lo, explained(lo)}, true};
    const int looks = std::max(8, int(std::ceil(2 * (hi - lo) / step)));
    const double look = (hi - lo) / looks;
    BoundedFit best;
    for (int i = 0; i <= looks; ++i) {
        const double x = lo + (hi - lo) * i / looks;
        if (const double v = explained(x); v > best.explained) {
            best.frequency = x;
            best.explained = v;
        }
    }
    double a = std::max(lo, best.frequency - look);
    double b = std::min(hi, best.frequency + look);
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
    double v1 = explained(x1), v2 = explained(x2);
    for (int i = 0; i < 40; ++i) {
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
    const double x = (a + b) / 2;
    if (const double v = explained(x); v >= best.explained) {
        best.frequency = x;
        best.explained = v;
    }
    // A coarse best at `lo` keeps the search within one look of it.
    best.atLow = best.frequency - lo < look;
    return best;
}

// The frequency of the best fit in the band: between the neighbours of the strongest grid point, or among the
// long periods the grid leaves out, whichever explains more. A fit of the long periods that runs to their
// bound follows a slow change that no period of the search explains; the grid's own fit stands then.
double RefineFrequency(std::span<const double> residuals, double mean, double f, const Grid& grid) {
    Fit best = BestFit(residuals, mean, std::max(grid.first, f - grid.step),
                       std::min(grid.last, f + grid.step), grid.step);
    if (grid.reach < grid.first)
        if (const BoundedFit beyond = BestFit(residuals, mean, grid.reach, grid.first, grid.step);
            !beyond.atLow && beyond.explained > best.explained)
            best = beyond;
    return best.frequency;
}

Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds, const Grid& grid,
                  Periodogram* periodogram, std::vector<double>& residuals, std::vector<double>& powers) {
    const size_t width = counts.size();
    const double n = double(width);
    const double centre = (n - 1) / 2;
    double stc = 0;
    for (size_t i = 0; i < width; ++i)
        stc += (double(i) - centre) * double(counts[i]);
    const double stt = n * (n * n - 1) / 12;
    const double slope = stc / stt;

    residuals.resize(width);
    double squares = 0;
    for (size_t i = 0; i < width; ++i) {
        residuals[i] = double(counts[i]) - mean - slope * (double(i) - centre);
        squares += residuals[i] * residuals[i];
    }
    // Slope and period are judged against the interval's own scatter, so that extra-Poisson noise shows as
    // excess scatter and not as a trend; the floor keeps a perfectly straight series finite.
    const double variance = std::max(squares / (n - 2), 1e-6 * mean);

    Interval out;
    const double z = slope / std::sqrt(variance / stt);
    out.linear =
        Finding{std::log(2.0) + LogUpperNormalTail(std::abs(z)), slope / mean / seconds * 60 * 100, 0};
    out.dispersion = Finding{LogChiSquareTail(squares / mean, n - 2), squares / mean / (n - 2), 0};

    if (periodogram) {
        periodogram->Powers(residuals, powers);
        const auto strongest = std::max_element(powers.begin(), powers.end());
        const double power = *strongest / (n * variance);
        // The decision stays with the grid's strongest power; period and depth come from the fit near it.
        const double f = RefineFrequency(residuals, mean,
                                         grid.first + double(strongest - powers.begin()) * grid.step, grid);
        const SineFit fit = FitSine(residuals, mean, f);
        const double amplitude = std::hypot(fit.cosine, fit.sine) / std::max(fit.level, 1e-9 * mean) * 100;
        out.periodic = Finding{std::min(0.0, std::log(double(grid.count)) - power), seconds / f,
                               std::min(amplitude, 999.0)};
    }
    return out;
}

// Frequencies in cycles per channel; at least two whole cycles in the interval, at most the Nyquist.
std::optional<Grid> SearchGrid(size_t width, double seconds, const TrendParameters& p) {
    if (p.nMinPeriod <= 0 || p.nMaxPeriod <= 0)
        return std::nullopt;
    const double n = double(width);
    const double shortest = std::min(p.nMinPeriod, p.nMaxPeriod);
    const double longest = std::max(p.nMinPeriod, p.nMaxPeriod);
    const double fLow = std::max(seconds / longest, 2 / n);
    const double fHigh = std::min(seconds / shortest, 0.5);
    if (!(fLow <= fHigh))
        return std::nullopt;
    Grid grid;
    grid.first = fLow;
    grid.step = 1 / (kOversampling * n);
    grid.count = size_t(std::floor((fHigh - fLow) / grid.step)) + 1;
    grid.last = fHigh;
    grid.reach = std::max(seconds / longest, 1 / n);
    grid.shortCut = fHigh < seconds / shortest;
    return grid;
}

// The part of the band that no interval could search, in periods, and the long periods only fitted; empty
// when the grid spans it all. At most 41 characters, which the rate notes leave with four-digit counts, and
// no comma, which would split the text where the spectrum file is read back by items.
std::string CoverageNote(const std::optional<Grid>& grid, double seconds) {
    if (!grid)
        return "period band not covered";
    const bool longCut = grid->reach < grid->first;
    const std::string longest = Fixed(seconds / grid->first, 1), shortest = Fixed(seconds / grid->last, 1);
    const std::string fitted = Fixed(seconds / grid->reach, 1);
    if (longCut && grid->shortCut)
        return "tested " + shortest + "-" + longest + " (fit to " + fitted + ") s";
    if (longCut)
        return "periods " + longest + "-" + fitted + " s only fitted";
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
    std::optional<Periodogram> periodogram;
    if (grid)
        periodogram.emplace(width, *grid);
    int below = 0, above = 0, tests = 0;
    std::vector<Interval> intervals;
    std::vector<double> residuals, powers;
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
        intervals.push_back(Evaluate(window, mean, seconds, grid.value_or(Grid{}),
                                     periodogram ? &*periodogram : nullptr, residuals, powers));
        tests += intervals.back().periodic ? 3 : 2;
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
    } periodic, linear, scatter;
    for (const Interval& i : intervals) {
        periodic.Take(i.periodic, threshold);
        linear.Take(i.linear, threshold);
        scatter.Take(i.dispersion, threshold);
    }
    const int evaluated = int(intervals.size());
    std::string result;
    if (periodic.finding)
        result = "Periodic trend: T=" + Fixed(periodic.finding->value, 1) + " s, amplitude " +
                 Fixed(periodic.finding->value2, 1) + " %, in " + Of(periodic.hits, evaluated);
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
