#pragma once
// The tails of the distributions the trend tests are judged by, as logarithms, so that far-out findings keep
// their order instead of underflowing to zero.

namespace trend99::detail {

// The upper tail of the standard normal distribution at z.
double LogUpperNormalTail(double z);
// The upper tail of chi-square with k degrees of freedom at x (Wilson-Hilferty).
double LogChiSquareTail(double x, double k);
// The upper tail of chi-square with 3 degrees of freedom at x, exactly.
double LogChiSquare3Tail(double x);

} // namespace trend99::detail
