#include "mixing/pitch_ratio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyrafold::mixing {
namespace {

double distance(const Fraction& f, double x) { return std::abs(f.value() - x); }

// How many times `step` can be added to `base` before passing `bound`.
std::int64_t times_within(std::int64_t bound, std::int64_t base, std::int64_t step) {
  return step > 0 ? (bound - base) / step : std::numeric_limits<std::int64_t>::max();
}

// The continued fraction of x, stopped before a term passes `bound`; the last step may be a
// partial one (a semiconvergent) when that comes closer.
Fraction nearest_fraction(double x, std::int64_t bound) {
  Fraction before{0, 1}, last{1, 0};
  double rest = x;
  for (int step = 0; step < 64; ++step) {
    const double whole = std::floor(rest);
    const auto a = static_cast<std::int64_t>(whole);
    const Fraction next{a * last.num + before.num, a * last.den + before.den};
    if (std::max(next.num, next.den) > bound) {
      const std::int64_t t = std::min(times_within(bound, before.num, last.num),
                                      times_within(bound, before.den, last.den));
      const Fraction partial{t * last.num + before.num, t * last.den + before.den};
      if (last.den == 0) return partial;
      if (t > 0 && distance(partial, x) < distance(last, x)) return partial;
      return last;
    }
    before = last;
    last = next;
    const double frac = rest - whole;
    if (frac < 1e-12) break;
    rest = 1 / frac;
  }
  return last;
}

}  // namespace

Fraction pitch_scale_fraction(double cents) {
  return nearest_fraction(std::pow(2.0, cents / 1200), kMaxPitchTerm);
}

}  // namespace lyrafold::mixing
