/*
 * Splits the playback range into passes and fills aligned samples from them. next_pass reads the
 * output table by frame and the input table by time through ForwardSegments readers. Their
 * positions travel in a PassCursor, so each call resumes where the previous one stopped, and
 * passes repeats the call up to the range's end. fill evaluates each pass's PassMap once per
 * sample and reads the recording through sample_at. covers_range rejects tables that step back or
 * a recording that does not span the played range.
 */
#include "audio_clock/align_passes.h"

#include <algorithm>
#include <cmath>

namespace lyrafold::alignment {
namespace {

constexpr double kEndTolerance = 0.01;
constexpr double kStartTolerance = 1.0;

// True only for two or more entries whose time and frame both grow at every step. A single entry
// fails, since interpolation needs at least one segment.
bool strictly_increasing(std::span<const TimestampEntry> table) {
  if (table.size() < 2) return false;
  for (std::size_t i = 1; i < table.size(); ++i)
    if (!(table[i].time > table[i - 1].time) || !(table[i].frame > table[i - 1].frame))
      return false;
  return true;
}

}  // namespace

// The pass from cursor.i on, or none when `settled` asks for a pass whose segments both have
// their ends in the tables (while a run plays, the last segment of a table is still open).
std::optional<Pass> next_pass(std::span<const TimestampEntry> output,
                              std::span<const TimestampEntry> input, double frames_per_sample,
                              double samples_per_frame, std::size_t range, PassCursor& cursor,
                              bool settled) {
  ForwardSegments<TimestampKey::frame> played(output, cursor.played_below);
  ForwardSegments<TimestampKey::time> captured(input, cursor.captured_below);
  const std::size_t i = cursor.i;
  // The output device frame at which playback sample i is played; t0 below is the clock time of
  // that frame, which then keys the input table.
  const double x0 = static_cast<double>(i) * frames_per_sample;
  const auto out_line = played.at(x0);
  if (settled && !(std::isfinite(out_line.end) && out_line.slope > 0)) return std::nullopt;
  const double t0 = (x0 - out_line.key0) * out_line.slope + out_line.value0;
  const auto in_line = captured.at(t0);
  if (settled && !(std::isfinite(in_line.end) && in_line.slope > 0)) return std::nullopt;
  // The first sample that reaches either segment's end starts the next pass.
  double stop = static_cast<double>(range);
  // out_line.end is a frame, so dividing by frames_per_sample gives a sample index: with
  // frames_per_sample 1 and end 1000.5, stop becomes 1000.5.
  if (std::isfinite(out_line.end)) stop = std::min(stop, out_line.end / frames_per_sample);
  if (std::isfinite(in_line.end) && out_line.slope > 0) {
    // Inverts the output line to get the frame at which the clock reaches the input segment's end;
    // the slope check keeps this division defined.
    const double x_end = out_line.key0 + (in_line.end - out_line.value0) / out_line.slope;
    stop = std::min(stop, x_end / frames_per_sample);
  }
  // ceil picks the first sample whose key has reached the end, matching at(), which moves on once
  // key <= x: an end of exactly 1000 ends the pass before sample 1000. The lower clamp makes every
  // pass at least one sample long, so callers always advance.
  const std::size_t next =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(stop)), i + 1, range);
  // The readers' positions are stored only here; a nullopt return above leaves the cursor
  // untouched.
  cursor = {next, played.below(), captured.below()};
  return Pass{i, next, PassMap{out_line, in_line, frames_per_sample, samples_per_frame}};
}

// Consecutive passes covering [cursor.i, range).
std::vector<Pass> passes(std::span<const TimestampEntry> output,
                         std::span<const TimestampEntry> input, double frames_per_sample,
                         double samples_per_frame, std::size_t range, PassCursor cursor) {
  std::vector<Pass> found;
  found.reserve(output.size() + input.size() + 1);
  // With settled false, next_pass always returns a pass and moves cursor.i forward by at least
  // one, so the loop ends; a cursor at or past range gives an empty vector.
  while (cursor.i < range)
    found.push_back(
        *next_pass(output, input, frames_per_sample, samples_per_frame, range, cursor, false));
  return found;
}

// Fills samples [from, to) going forward, or backward, from `source`; sample i goes to
// out[i - base].
void fill(std::span<const Pass> all, std::size_t from, std::size_t to, bool backward,
          const float* source, double n, float* out, std::size_t base) {
  if (backward) {
    // Both searches need the passes sorted and contiguous. first is the first pass ending after
    // from, last is one past the last pass starting before to, and both loops count down, so
    // samples go from to - 1 down to from.
    auto first =
        std::partition_point(all.begin(), all.end(), [&](const Pass& p) { return p.to <= from; });
    auto last = std::partition_point(first, all.end(), [&](const Pass& p) { return p.from < to; });
    for (auto pass = last; pass-- != first;)
      for (std::size_t i = std::min(pass->to, to); i-- > std::max(pass->from, from);)
        out[i - base] = sample_at(source, n, pass->map.position(i));
    return;
  }
  each_part(all, from, to, [&](const Pass& pass, std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) out[i - base] = sample_at(source, n, pass.map.position(i));
  });
}

// The tables' checks, in their order: unbroken, and the recording covers the range.
Status covers_range(std::size_t recording_size, double r_in, std::span<const TimestampEntry> input,
                    double r_out, std::span<const TimestampEntry> output,
                    std::size_t range_samples) {
  if (!strictly_increasing(input) || !strictly_increasing(output))
    return fail("Audio-Zeitstempel sind unterbrochen. Bitte erneut aufnehmen.");
  const double n = static_cast<double>(recording_size);
  const double last_sample = recording_size == 0 ? 0.0 : n - 1.0;
  auto t_start = interpolate_timestamp(output, 0.0, TimestampKey::frame);
  if (!t_start) return std::move(t_start).take_error();
  // range_samples are at 48 kHz, so 48000 samples at r_out 44100 end at output frame 44100; t_end
  // is when that frame is heard.
  auto t_end = interpolate_timestamp(
      output, static_cast<double>(range_samples) * r_out / kEngineRate, TimestampKey::frame);
  if (!t_end) return std::move(t_end).take_error();
  // The recording is at 48 kHz as well; its last sample maps back to an input frame the same way,
  // and t_last is when the microphone captured it. An empty recording uses sample 0.
  auto t_last = interpolate_timestamp(input, last_sample * r_in / kEngineRate, TimestampKey::frame);
  if (!t_last) return std::move(t_last).take_error();
  // Fails when playback ends more than 0.01 s after the last captured sample, or when the input
  // table begins more than 1 s after playback's first frame.
  if (*t_end > *t_last + kEndTolerance || input.front().time - kStartTolerance > *t_start)
    return fail("Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");
  return {};
}

}  // namespace lyrafold::alignment
