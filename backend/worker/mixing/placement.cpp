/*
 * Works out each take's gain envelope from its neighbours' spans and mixes the take into a bus
 * with it. envelope_between asks handover for the overlap with the previous take and with the next
 * one, and add_take then multiplies by Envelope::gain, but only inside the fades.
 */
#include "mixing/placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lyrafold::mixing {
namespace {

struct Crossfade {
  std::int64_t start, length;
};

// Both sides compute the handover from the same two spans, so the fades meet exactly.
std::optional<Crossfade> handover(Span earlier, Span later) {
  if (later.start >= earlier.end) return std::nullopt;
  const std::int64_t overlap = earlier.end - later.start;
  const std::int64_t length = std::min(overlap, kCrossfadeSamples);
  // The fade is centred in the overlap. For example, earlier.end 10000 and later.start 6000 give
  // overlap 4000, length 1440, middle 8000 and start 7280.
  const std::int64_t middle = later.start + overlap / 2;
  return Crossfade{middle - length / 2, length};
}

}  // namespace

double Envelope::gain(std::int64_t s) const {
  constexpr double quarter = std::numbers::pi / 2;
  if (s < fade_in_start) return 0;
  if (s < fade_in_start + fade_in_length) {
    // Sampling at sample centres (+0.5) makes the fade-in of the later take and the fade-out of
    // the earlier one share each argument, so sin² + cos² = 1 at every sample.
    return std::sin(quarter * (double(s - fade_in_start) + 0.5) / double(fade_in_length));
  }
  if (s < fade_out_start) return 1;
  if (s < fade_out_start + fade_out_length) {
    return std::cos(quarter * (double(s - fade_out_start) + 0.5) / double(fade_out_length));
  }
  return 0;
}

Envelope envelope_between(std::optional<Span> previous, Span own, std::optional<Span> next) {
  Envelope e;
  if (previous) {
    if (const auto x = handover(*previous, own)) {
      e.fade_in_start = x->start;
      e.fade_in_length = x->length;
    }
  }
  if (next) {
    if (const auto x = handover(own, *next)) {
      e.fade_out_start = x->start;
      e.fade_out_length = x->length;
    }
  }
  return e;
}

void add_take(std::span<float> bus, std::span<const float> take, std::int64_t start,
              const Envelope& envelope) {
  const std::int64_t size = std::int64_t(bus.size());
  // Clips to the bus: a start of -100 skips the first 100 take samples.
  const std::int64_t from = std::max<std::int64_t>(0, -start);
  const std::int64_t to = std::min<std::int64_t>(std::int64_t(take.size()), size - start);
  for (std::int64_t i = from; i < to; ++i) {
    const std::int64_t s = start + i;
    // Only the two fades need the curve; the rest is 0 or 1.
    const bool fading =
        s < envelope.fade_in_start + envelope.fade_in_length || s >= envelope.fade_out_start;
    const double g = fading ? envelope.gain(s) : 1.0;
    bus[std::size_t(s)] += static_cast<float>(take[std::size_t(i)] * g);
  }
}

}  // namespace lyrafold::mixing
