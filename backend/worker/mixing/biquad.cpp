/*
 * Computes each filter shape's coefficients from the sample rate, frequency, Q and gain. All
 * shapes share the angle helper, and the private constructor divides everything by a0, so
 * `process` needs no division. The shelves use a fixed Q of √2/2.
 */
#include "mixing/biquad.h"

#include <cmath>
#include <numbers>

namespace lyrafold::mixing {
namespace {

struct Angle {
  double cos_w, alpha;
};

// w = 2π·freq/rate; at 48 kHz, 12 kHz gives w = π/2, so cos w = 0 and alpha = 1/(2q).
Angle angle(double rate, double freq, double q) {
  const double w = 2 * std::numbers::pi * freq / rate;
  return {std::cos(w), std::sin(w) / (2 * q)};
}

}  // namespace

// a0 is not stored: it must be non-zero, and every other coefficient is scaled by it once.
Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}

Biquad Biquad::high_pass(double rate, double freq, double q) {
  const auto [c, alpha] = angle(rate, freq, q);
  return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::peak(double rate, double freq, double q, double gain_db) {
  const auto [c, alpha] = angle(rate, freq, q);
  // A = 10^(gain/40), the square root of the linear gain: +6 dB gives A ≈ 1.41, and the gain at
  // freq is A² ≈ 2.
  const double a = std::pow(10.0, gain_db / 40);
  return Biquad(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

Biquad Biquad::low_shelf(double rate, double freq, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40);
  const auto [c, alpha] = angle(rate, freq, std::numbers::sqrt2 / 2);
  // The shelf term 2·√A·alpha, shared by both shelves' numerator and denominator.
  const double k = 2 * std::sqrt(a) * alpha;
  return Biquad(a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c),
                a * ((a + 1) - (a - 1) * c - k), (a + 1) + (a - 1) * c + k,
                -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k);
}

Biquad Biquad::high_shelf(double rate, double freq, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40);
  const auto [c, alpha] = angle(rate, freq, std::numbers::sqrt2 / 2);
  const double k = 2 * std::sqrt(a) * alpha;
  return Biquad(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c),
                a * ((a + 1) + (a - 1) * c - k), (a + 1) - (a - 1) * c + k,
                2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k);
}

}  // namespace lyrafold::mixing
