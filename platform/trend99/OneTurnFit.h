#pragma once
// The least-squares curve with at most one turn that the periodic test weighs every swing against: the better
// of a rise then a fall and a fall then a rise, each part monotone by pooling adjacent violators. It follows
// any ramp, step, decay, S-shaped rise or ramp that stops, a decay on either ramp; no swing turning twice.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace trend99::detail {

class OneTurnFit {
public:
    struct Result {
        double rss = 0;    // the residual sum of squares
        double levels = 0; // of the curve: its degrees of freedom
    };
    Result Fit(std::span<const double> y, std::vector<double>& fit) { // `fit` receives the curve
        const size_t n = y.size();
        head_.resize(n + 1);
        tail_.resize(n + 1);
        double best = std::numeric_limits<double>::infinity(), sign = +1;
        size_t split = 0;
        // A rise then a fall, and a fall then a rise: the residuals of every head and every tail.
        for (const double s : {+1.0, -1.0}) {
            Pool(y, false, s, head_.data(), nullptr);
            Pool(y, true, s, tail_.data(), nullptr);
            for (size_t m = 0; m <= n; ++m)
                if (const double v = head_[m] + tail_[n - m]; v < best)
                    best = v, split = m, sign = s;
        }
        fit.resize(n);
        Result result;
        result.levels = double(Pool(y.first(split), false, sign, nullptr, fit.data()) +
                               Pool(y.subspan(split), true, sign, nullptr, fit.data() + split));
        for (size_t i = 0; i < n; ++i)
            result.rss += (y[i] - fit[i]) * (y[i] - fit[i]);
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
        size_t top = 0;
        double squares = 0, pooled = 0; // sum of y^2, and of sum^2 / count over the blocks
        if (rss)
            rss[0] = 0;
        for (size_t k = 0; k < n; ++k) {
            const double value = sign * y[backwards ? n - 1 - k : k];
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

} // namespace trend99::detail
