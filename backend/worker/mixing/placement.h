#pragma once
// Where a take sounds in the song: sample-exact at its start position, cut before song time 0,
// and handed over to the next take of the same part with a short equal-power crossfade where
// the two overlap.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace lyrafold::mixing {

inline constexpr std::int64_t kCrossfadeSamples = 1440;  // 30 ms

// Gains over song samples: 0 before the fade-in, 1 between the fades, 0 after the fade-out.
struct Envelope {
  std::int64_t fade_in_start = std::numeric_limits<std::int64_t>::min();
  std::int64_t fade_in_length = 0;
  std::int64_t fade_out_start = std::numeric_limits<std::int64_t>::max();
  std::int64_t fade_out_length = 0;

  double gain(std::int64_t song_sample) const;
};

// A take's span [start, end) in song samples.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The envelope of `own` between the part's previous take (already placed) and its next one,
// both taken in the order of their starts. The crossfade lies in the middle of an overlap and
// is never longer than the overlap.
Envelope envelope_between(std::optional<Span> previous, Span own, std::optional<Span> next);

// Adds `take` into `bus` from song sample `start` on; what falls outside the bus is dropped.
void add_take(std::span<float> bus, std::span<const float> take, std::int64_t start,
              const Envelope& envelope);

}  // namespace lyrafold::mixing
