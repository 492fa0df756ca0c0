#pragma once
// The orthogonal polynomials of the non-linear test.
#include <cstddef>

namespace trend99::detail {

constexpr int kCurveDegree = 4; // the smooth curve of the non-linear test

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

} // namespace trend99::detail
