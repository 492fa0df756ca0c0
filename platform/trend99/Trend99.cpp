#include "platform/trend99/Trend99.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// Power of the residuals at `f` cycles per channel (Goertzel), and the complex amplitude's modulus.
double GoertzelModulusSquared(std::span<const double> x, double f) {
    const double w = 2 * std::numbers::pi * f;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const double v : x) {
        const double s0 = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

Interval Evaluate(std::span<const int32_t> counts, double mean, double seconds, const TrendParameters& p,
                  std::vector<double>& residuals) {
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

    // Frequencies in cycles per channel; at least two whole cycles in the interval, at most the Nyquist.
    if (p.nMinPeriod > 0 && p.nMaxPeriod > 0) {
        const double shortest = std::min(p.nMinPeriod, p.nMaxPeriod);
        const double longest = std::max(p.nMinPeriod, p.nMaxPeriod);
        const double fLow = std::max(seconds / longest, 2 / n);
        const double fHigh = std::min(seconds / shortest, 0.5);
        if (fLow <= fHigh) {
            const double step = 1 / (kOversampling * n);
            const auto count = size_t(std::floor((fHigh - fLow) / step)) + 1;
            double best = -1;
            size_t bestIndex = 0;
            std::vector<double> powers(count);
            for (size_t k = 0; k < count; ++k) {
                powers[k] = GoertzelModulusSquared(residuals, fLow + double(k) * step);
                if (powers[k] > best) {
                    best = powers[k];
                    bestIndex = k;
                }
            }
            // The peak between the searched frequencies, from a parabola through its neighbours.
            double offset = 0;
            if (bestIndex > 0 && bestIndex + 1 < count) {
                const double a = powers[bestIndex - 1], b = powers[bestIndex], c = powers[bestIndex + 1];
                const double denominator = a - 2 * b + c;
                if (denominator < 0)
                    offset = std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5);
            }
            const double f = fLow + (double(bestIndex) + offset) * step;
            const double power = best / (n * variance);
            const double amplitude = 2 * std::sqrt(best) / n / mean * 100;
            out.periodic = Finding{std::min(0.0, std::log(double(count)) - power), seconds / f,
                                   std::min(amplitude, 999.0)};
        }
    }
    return out;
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

std::string Of(int part, int whole) {
    return std::to_string(part) + " of " + std::to_string(whole) + " intervals";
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
    int below = 0, above = 0, uncovered = 0, tests = 0;
    std::vector<Interval> intervals;
    std::vector<double> residuals;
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
        intervals.push_back(Evaluate(window, mean, seconds, parameters, residuals));
        tests += intervals.back().periodic ? 3 : 2;
        if (!intervals.back().periodic)
            ++uncovered;
    }
    const int total = int(starts.size());
    if (below > 0)
        note(Of(below, total) + " below minimum rate");
    if (above > 0)
        note(Of(above, total) + " above maximum rate");
    if (uncovered > 0)
        note("period band not covered in " + Of(uncovered, total));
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
