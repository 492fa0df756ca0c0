#include "platform/trend99/Trend99.h"

#include "platform/trend99/Interval.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace trend99 {

using namespace detail;

namespace {

constexpr size_t kMinWidth = 8;  // fewer channels carry no usable statistics
constexpr size_t kTextRoom = 99; // a buffer of 100 characters with its terminating zero

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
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

// One line of at most kTextRoom characters.
std::string Clip(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    text.resize(std::min(text.size(), kTextRoom));
    return text;
}

std::string Share(int part, int whole, const char* what = " intervals") {
    return std::to_string(part) + " of " + std::to_string(whole) + what;
}

std::optional<TrendOutcome> lastOutcome; // the outcome of the last analysis started; none before the first

void Put(char* buffer, const std::string& text) {
    buffer[text.copy(buffer, kTextRoom)] = '\0';
}

TrendOutcome NotEvaluated(const std::string& why) {
    return {"Not evaluated", Clip(why)};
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
    // The intervals within the rate limits, and their means.
    int below = 0, above = 0;
    std::vector<std::pair<std::span<const int32_t>, double>> evaluable;
    for (const size_t s : starts) {
        const auto window = measured.subspan(s, width);
        const double mean = std::accumulate(window.begin(), window.end(), 0.0) / double(width);
        const double rate = mean / seconds;
        if (mean <= 0 || rate < double(parameters.lMinCountingRate))
            ++below;
        else if (rate > double(parameters.lMaxCountingRate))
            ++above;
        else
            evaluable.emplace_back(window, mean);
    }
    const int total = int(starts.size());
    // Worded short, so that all three fit the text whole even with four-digit counts and both band edges.
    if (below > 0)
        note(Share(below, total, " below min rate"));
    if (above > 0)
        note(Share(above, total, " above max rate"));
    if (evaluable.empty())
        return NotEvaluated(notes);
    if (const std::string coverage = CoverageNote(grid, seconds); !coverage.empty())
        note(coverage);
    // Each interval runs the periodic test where the grid fits it, and the three others.
    const int evaluated = int(evaluable.size()), tests = evaluated * (grid ? 4 : 3);
    const double threshold = std::log(alpha / std::max(1, tests));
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
    Workspace workspace(width);
    for (const auto& [window, mean] : evaluable) {
        const Interval i = Evaluate(window, mean, seconds, grid, threshold, workspace);
        periodic.Take(i.periodic, threshold);
        curved.Take(i.curved, threshold);
        linear.Take(i.linear, threshold);
        scatter.Take(i.dispersion, threshold);
    }
    std::string result;
    if (periodic.finding)
        result = "Periodic trend: T=" + Fixed(periodic.finding->value, 1) + " s, amplitude " +
                 Fixed(periodic.finding->value2, 1) + " %, in " + Share(periodic.hits, evaluated);
    else if (curved.finding)
        result = "Non-linear trend: up to " + Fixed(curved.finding->value, 1) +
                 " % off a straight line, in " + Share(curved.hits, evaluated);
    else if (linear.finding)
        result = "Linear trend: " + std::string(std::signbit(linear.finding->value) ? "" : "+") +
                 Fixed(linear.finding->value, 2) + " %/min, in " + Share(linear.hits, evaluated);
    else if (scatter.finding)
        result = "Excess scatter: variance " + Fixed(scatter.finding->value, 2) + " x Poisson, in " +
                 Share(scatter.hits, evaluated);
    else
        result = "No trend: Poisson scatter in " + Share(evaluated, total);
    return {Clip(result), Clip(notes)};
}

void TrendGetVersion(char* buffer) {
    Put(buffer, kVersion);
}

void TrendStart(const int32_t* counts, int16_t channels, uint16_t timePerChannel,
                const TrendParameters* parameters) {
    const size_t n = counts && channels > 0 ? size_t(channels) : 0;
    lastOutcome = AnalyseSeries(std::span<const int32_t>(counts, n), timePerChannel,
                                parameters ? *parameters : TrendParameters{});
}

uint8_t TrendGetProgress() {
    return 100;
}

int16_t TrendGetResult(char* result, char* errors) {
    const TrendOutcome outcome = lastOutcome.value_or(TrendOutcome{"", "No analysis started"});
    Put(result, outcome.result);
    Put(errors, outcome.errors);
    return 0;
}

} // namespace trend99
