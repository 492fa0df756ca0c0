#include "platform/trend99/Statistics.h"

#include <cmath>
#include <numbers>

namespace trend99::detail {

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

} // namespace trend99::detail
