#pragma once
// The periodogram the sine fits start from: a radix-2 transform of the zero-padded interval.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace trend99::detail {

constexpr double kStartOversampling = 2; // the spectrum the fits start from, to the Fourier spacing

// A phase turning by `w` radians a channel, counted from `centre`: cos and sin by rotation, without a
// call per channel.
struct Turning {
    double c = 1, s = 0, cw = 1, sw = 0;
    Turning() = default;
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

} // namespace trend99::detail
