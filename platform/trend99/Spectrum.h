#pragma once
// The periodogram the sine fits start from: a transform of the zero-padded interval.
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace trend99::detail {

constexpr double kStartOversampling = 2; // the spectrum the fits start from, to the Fourier spacing

// A phase turning by `w` radians a channel from `centre`: cos and sin by rotation, no call per channel.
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

// Calls visit(i, lane, cos, sin) for the channels [from, to) of that phase, kLanes at a time, each lane on a
// turning of its own: no turn waits on the one before, and sums by lane fill the vector registers.
template <size_t kLanes, typename Visit>
void Turn(double w, double centre, size_t from, size_t to, Visit&& visit) {
    std::array<double, kLanes> c, s;
    c[0] = std::cos(w * (double(from) - centre));
    s[0] = std::sin(w * (double(from) - centre));
    const double cw = std::cos(w), sw = std::sin(w);
    for (size_t j = 1; j < kLanes; ++j) {
        c[j] = c[j - 1] * cw - s[j - 1] * sw;
        s[j] = s[j - 1] * cw + c[j - 1] * sw;
    }
    // The lanes' turn by doubling the channel's (kLanes a power of two): no call to the trig functions.
    static_assert(std::has_single_bit(kLanes));
    double cl = cw, sl = sw;
    for (size_t k = 1; k < kLanes; k *= 2)
        sl = 2 * sl * std::exchange(cl, cl * cl - sl * sl);
    size_t i = from;
    for (; i + kLanes <= to; i += kLanes)
        for (size_t j = 0; j < kLanes; ++j) {
            visit(i + j, j, c[j], s[j]);
            const double next = c[j] * cl - s[j] * sl;
            s[j] = s[j] * cl + c[j] * sl;
            c[j] = next;
        }
    for (size_t j = 0; i < to; ++i, ++j)
        visit(i, j, c[j], s[j]);
}

// The periodogram |sum of y[j] exp(-2 pi i k j / size)|^2 of a zero-padded interval, k = 0 .. size / 2: every
// frequency the interval resolves, kStartOversampling times finer than its Fourier spacing or more.
class Spectrum {
public:
    explicit Spectrum(size_t width) : size_(std::bit_ceil(size_t(kStartOversampling) * width)), work_(size_) {
        fft_.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    }
    double Step() const { return 1 / double(size_); }
    void Powers(std::span<const double> y, std::vector<double>& powers) {
        std::fill(std::copy(y.begin(), y.end(), work_.begin()), work_.end(), 0.0);
        fft_.fwd(transform_, work_);
        powers.resize(transform_.size());
        for (size_t k = 0; k < powers.size(); ++k)
            powers[k] = std::norm(transform_[k]);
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
    Eigen::FFT<double> fft_;
    std::vector<double> work_;
    std::vector<std::complex<double>> transform_;
};

} // namespace trend99::detail
