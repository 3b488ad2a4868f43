#include "audio_clock/align.h"

#include <algorithm>
#include <cmath>

#include "audio_clock/timestamp_segment.h"

namespace lyrafold {
namespace {

constexpr double kEngineRate = 48000.0;
constexpr double kEndTolerance = 0.01;
constexpr double kStartTolerance = 1.0;

bool strictly_increasing(std::span<const TimestampEntry> table) {
  if (table.size() < 2) return false;
  for (std::size_t i = 1; i < table.size(); ++i)
    if (!(table[i].time > table[i - 1].time) || !(table[i].frame > table[i - 1].frame))
      return false;
  return true;
}

// Interpolation for keys that only grow: the same result as interpolate_timestamp, with the
// binary search replaced by a cursor that moves forward and the key fixed at compile time.
template <TimestampKey Key>
class ForwardInterpolator {
 public:
  explicit ForwardInterpolator(std::span<const TimestampEntry> table) : table_(table) {}

  double at(double x) {
    while (below_ < table_.size() && key_of(table_[below_], Key) <= x) ++below_;
    const std::size_t d = std::clamp<std::size_t>(below_, 1, table_.size() - 1);
    return along_segment(table_[d - 1], table_[d], x, Key);
  }

 private:
  std::span<const TimestampEntry> table_;
  std::size_t below_ = 0;  // entries with key <= the last x
};

}  // namespace

Result<std::vector<float>> align_recording(std::span<const float> recording,
                                           std::uint32_t input_rate,
                                           std::span<const TimestampEntry> input,
                                           std::uint32_t output_rate,
                                           std::span<const TimestampEntry> output,
                                           std::size_t range_samples) {
  if (!strictly_increasing(input) || !strictly_increasing(output))
    return fail("Audio-Zeitstempel sind unterbrochen. Bitte erneut aufnehmen.");
  const double r_in = input_rate;
  const double r_out = output_rate;

  const double n = static_cast<double>(recording.size());
  const double last_sample = recording.empty() ? 0.0 : n - 1.0;
  auto t_start = interpolate_timestamp(output, 0.0, TimestampKey::frame);
  if (!t_start) return std::move(t_start).take_error();
  auto t_end = interpolate_timestamp(
      output, static_cast<double>(range_samples) * r_out / kEngineRate, TimestampKey::frame);
  if (!t_end) return std::move(t_end).take_error();
  auto t_last = interpolate_timestamp(input, last_sample * r_in / kEngineRate, TimestampKey::frame);
  if (!t_last) return std::move(t_last).take_error();
  if (*t_end > *t_last + kEndTolerance || input.front().time - kStartTolerance > *t_start)
    return fail("Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");

  std::vector<float> aligned(range_samples);
  ForwardInterpolator<TimestampKey::frame> played(output);
  ForwardInterpolator<TimestampKey::time> captured(input);
  for (std::size_t i = 0; i < range_samples; ++i) {
    const double x = static_cast<double>(i) * r_out / kEngineRate;
    const double t = played.at(x);
    const double f = captured.at(t);
    const double p = f * kEngineRate / r_in;
    if (p < 0.0 || p + 1.0 >= n) {
      aligned[i] = 0.0f;
      continue;
    }
    const auto k = static_cast<std::size_t>(p);
    const float fraction = static_cast<float>(p - static_cast<double>(k));
    aligned[i] = recording[k] + fraction * (recording[k + 1] - recording[k]);
  }
  return aligned;
}

}  // namespace lyrafold
