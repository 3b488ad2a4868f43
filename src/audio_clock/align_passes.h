#pragma once
// The alignment's passes, shared by align_recording and LiveAlignment: stretches of playback
// samples within one output and one input table segment, where the recording position is linear
// in the sample index.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "audio_clock/timestamp_segment.h"
#include "audio_clock/timestamp_table.h"
#include "support/result.h"

namespace lyrafold::alignment {

inline constexpr double kEngineRate = 48000.0;

// A table read with keys that only grow: the current segment as a line, valid up to `end`.
template <TimestampKey Key>
class ForwardSegments {
 public:
  struct Line {
    double key0, value0, slope;
    double end;         // the key from which the next segment holds; infinity past the last
    std::size_t upper;  // the index of the segment's second entry
  };

  // `below`: where an earlier reader of the same table stopped.
  explicit ForwardSegments(std::span<const TimestampEntry> table, std::size_t below = 0)
      : table_(table), below_(below) {}

  std::size_t below() const { return below_; }

  // The segment interpolate_timestamp uses for key x (extended linearly past either end).
  Line at(double x) {
    while (below_ < table_.size() && key_of(table_[below_], Key) <= x) ++below_;
    const std::size_t d = std::clamp<std::size_t>(below_, 1, table_.size() - 1);
    const TimestampEntry& a = table_[d - 1];
    const TimestampEntry& b = table_[d];
    const double end =
        d + 1 < table_.size() ? key_of(b, Key) : std::numeric_limits<double>::infinity();
    return {key_of(a, Key), value_of(a, Key),
            (value_of(b, Key) - value_of(a, Key)) / (key_of(b, Key) - key_of(a, Key)), end, d};
  }

 private:
  std::span<const TimestampEntry> table_;
  std::size_t below_ = 0;  // entries with key <= the last x
};

// Playback sample i was heard at output time t(i), which the microphone captured at recording
// position p(i). Within one output segment and one input segment both are linear in i, so the
// tables are consulted once per such pass, not once per sample.
struct PassMap {
  ForwardSegments<TimestampKey::frame>::Line out;
  ForwardSegments<TimestampKey::time>::Line in;
  double frames_per_sample;
  double samples_per_frame;

  double position(std::size_t i) const {
    const double x = static_cast<double>(i) * frames_per_sample;
    const double t = (x - out.key0) * out.slope + out.value0;
    return ((t - in.key0) * in.slope + in.value0) * samples_per_frame;
  }
};

struct Pass {
  std::size_t from, to;
  PassMap map;
};

// Where the walk through the passes stands: the next pass starts at sample i.
struct PassCursor {
  std::size_t i = 0;
  std::size_t played_below = 0, captured_below = 0;
};

// The pass from cursor.i on, or none when `settled` asks for a pass whose segments both have
// their ends in the tables (while a run plays, the last segment of a table is still open).
std::optional<Pass> next_pass(std::span<const TimestampEntry> output,
                              std::span<const TimestampEntry> input, double frames_per_sample,
                              double samples_per_frame, std::size_t range, PassCursor& cursor,
                              bool settled);

// Consecutive passes covering [cursor.i, range).
std::vector<Pass> passes(std::span<const TimestampEntry> output,
                         std::span<const TimestampEntry> input, double frames_per_sample,
                         double samples_per_frame, std::size_t range, PassCursor cursor = {});

inline float sample_at(const float* recording, double n, double p) {
  if (p < 0.0 || p + 1.0 >= n) return 0.0f;
  const auto k = static_cast<std::size_t>(p);
  const float fraction = static_cast<float>(p - static_cast<double>(k));
  return recording[k] + fraction * (recording[k + 1] - recording[k]);
}

// Runs fill(pass, from, to) on each part of the passes that lies inside [from, to), in order.
template <class Fill>
void each_part(std::span<const Pass> all, std::size_t from, std::size_t to, Fill&& fill) {
  auto pass =
      std::partition_point(all.begin(), all.end(), [&](const Pass& p) { return p.to <= from; });
  for (; pass != all.end() && pass->from < to; ++pass)
    fill(*pass, std::max(pass->from, from), std::min(pass->to, to));
}

// Fills samples [from, to) going forward, or backward, from `source`; sample i goes to
// out[i - base].
void fill(std::span<const Pass> all, std::size_t from, std::size_t to, bool backward,
          const float* source, double n, float* out, std::size_t base = 0);

// The tables' checks, in their order: unbroken, and the recording covers the range.
Status covers_range(std::size_t recording_size, double r_in, std::span<const TimestampEntry> input,
                    double r_out, std::span<const TimestampEntry> output,
                    std::size_t range_samples);

}  // namespace lyrafold::alignment
