/*
 * Replaces a row of counts by its weighted average with the neighbours, in integer arithmetic
 * throughout. Channels with a full kernel are overwritten in one forward pass, fed from a small
 * window of unsmoothed counts. The channels at both ends go through a slower routine that cuts the
 * kernel, and their results wait in a buffer until that pass is over.
 */
#include "platform/qornfncs/QornFncs.h"

#include <algorithm>
#include <array>

namespace qornfncs {
namespace {

// Whole-number quotient, halves to the even neighbour.
uint32_t DivideRounded(uint64_t sum, uint64_t divisor) {
    // With divisor 4, a sum of 10 leaves remainder 2, a tie, and stays at the even 2; 14 also ties
    // and goes from 3 to 4.
    uint64_t q = sum / divisor;
    const uint64_t twice = 2 * (sum % divisor);
    if (twice > divisor || (twice == divisor && (q & 1) != 0))
        ++q;
    return static_cast<uint32_t>(q);
}

// One channel with the kernel cut at the ends of the row and renormalised over what is left.
template <std::size_t N>
uint32_t SmoothEdgeChannel(std::span<const uint32_t> original, std::size_t i,
                           const std::array<uint64_t, N>& w) {
    constexpr std::size_t half = N / 2;
    uint64_t sum = 0;
    uint64_t weight = 0;
    for (std::size_t k = 0; k < N; ++k) {
        // The first test must come first: it keeps the unsigned i + k - half from wrapping below
        // zero.
        if (i + k < half || i + k - half >= original.size())
            continue;
        sum += w[k] * original[i + k - half];
        weight += w[k];
    }
    return DivideRounded(sum, weight);
}

template <std::size_t N> void Smooth(std::span<uint32_t> row, const std::array<uint64_t, N>& w) {
    constexpr std::size_t half = N / 2;
    const std::size_t n = row.size();
    uint64_t total = 0;
    for (const uint64_t v : w)
        total += v;
    // The edge channels need the unsmoothed neighbours, so they are worked out first and written last.
    std::array<uint32_t, 2 * half> edge{};
    const std::size_t edges = std::min(n, 2 * half);
    for (std::size_t e = 0; e < edges; ++e) {
        // A row of at most 2 * half channels has no interior, so e is the channel itself;
        // otherwise the second half of the buffer maps to the last channels.
        const std::size_t i = e < half || n <= 2 * half ? e : n - 2 * half + e;
        edge[e] = SmoothEdgeChannel(std::span<const uint32_t>(row), i, w);
    }
    if (n > 2 * half) {
        std::array<uint64_t, N> window{};
        for (std::size_t k = 0; k < N - 1; ++k)
            window[k + 1] = row[k];
        for (std::size_t i = half; i < n - half; ++i) {
            // row[i - 1] is already smoothed here, so the original counts survive only in the
            // window.
            std::copy(window.begin() + 1, window.end(), window.begin());
            window[N - 1] = row[i + half];
            uint64_t sum = 0;
            for (std::size_t k = 0; k < N; ++k)
                sum += w[k] * window[k];
            row[i] = DivideRounded(sum, total);
        }
    }
    for (std::size_t e = 0; e < edges; ++e) {
        const std::size_t i = e < half || n <= 2 * half ? e : n - 2 * half + e;
        row[i] = edge[e];
    }
}

} // namespace

void SmoothSpectrum(std::span<uint32_t> counts, int16_t points) {
    if (points == 3)
        Smooth(counts, std::array<uint64_t, 3>{1, 2, 1});
    else if (points == 5)
        Smooth(counts, std::array<uint64_t, 5>{1, 4, 6, 4, 1});
}

} // namespace qornfncs
