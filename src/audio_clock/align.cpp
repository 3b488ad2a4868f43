#include "audio_clock/align.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "audio_clock/timestamp_segment.h"
#include "support/parallel_for.h"
#include "support/sample_buffer.h"

namespace lyrafold {
namespace {

constexpr double kEngineRate = 48000.0;
constexpr double kEndTolerance = 0.01;
constexpr double kStartTolerance = 1.0;
// Results are filled in pieces of about this many samples, side by side, at most 16 of them.
constexpr std::size_t kPieceSamples = std::size_t{1} << 18;
constexpr std::size_t kMostPieces = 16;

bool strictly_increasing(std::span<const TimestampEntry> table) {
  if (table.size() < 2) return false;
  for (std::size_t i = 1; i < table.size(); ++i)
    if (!(table[i].time > table[i - 1].time) || !(table[i].frame > table[i - 1].frame))
      return false;
  return true;
}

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
                              bool settled) {
  ForwardSegments<TimestampKey::frame> played(output, cursor.played_below);
  ForwardSegments<TimestampKey::time> captured(input, cursor.captured_below);
  const std::size_t i = cursor.i;
  const double x0 = static_cast<double>(i) * frames_per_sample;
  const auto out_line = played.at(x0);
  if (settled && !(std::isfinite(out_line.end) && out_line.slope > 0)) return std::nullopt;
  const double t0 = (x0 - out_line.key0) * out_line.slope + out_line.value0;
  const auto in_line = captured.at(t0);
  if (settled && !(std::isfinite(in_line.end) && in_line.slope > 0)) return std::nullopt;
  // The first sample that reaches either segment's end starts the next pass.
  double stop = static_cast<double>(range);
  if (std::isfinite(out_line.end)) stop = std::min(stop, out_line.end / frames_per_sample);
  if (std::isfinite(in_line.end) && out_line.slope > 0) {
    const double x_end = out_line.key0 + (in_line.end - out_line.value0) / out_line.slope;
    stop = std::min(stop, x_end / frames_per_sample);
  }
  const std::size_t next =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(stop)), i + 1, range);
  cursor = {next, played.below(), captured.below()};
  return Pass{i, next, PassMap{out_line, in_line, frames_per_sample, samples_per_frame}};
}

// Consecutive passes covering [cursor.i, range).
std::vector<Pass> passes(std::span<const TimestampEntry> output,
                         std::span<const TimestampEntry> input, double frames_per_sample,
                         double samples_per_frame, std::size_t range, PassCursor cursor = {}) {
  std::vector<Pass> found;
  found.reserve(output.size() + input.size() + 1);
  while (cursor.i < range)
    found.push_back(
        *next_pass(output, input, frames_per_sample, samples_per_frame, range, cursor, false));
  return found;
}

float sample_at(const float* recording, double n, double p) {
  if (p < 0.0 || p + 1.0 >= n) return 0.0f;
  const auto k = static_cast<std::size_t>(p);
  const float fraction = static_cast<float>(p - static_cast<double>(k));
  return recording[k] + fraction * (recording[k + 1] - recording[k]);
}

// Minutes of fresh memory cost more than the alignment itself, so the result overwrites the
// recording when every sample reads only what is still unwritten: going forward when each reads
// after its own index (the microphone started first, the usual case), backward when each reads
// before it. p − i is linear within a pass, so its ends decide; the margins cover rounding.
enum class Order { forward, backward, copy };

Order fill_order(std::span<const Pass> all) {
  bool ahead = true, behind = true;
  for (const Pass& pass : all)
    for (const std::size_t i : {pass.from, pass.to - 1}) {
      const double offset = pass.map.position(i) - static_cast<double>(i);
      ahead = ahead && offset >= 1.0;
      behind = behind && offset <= -2.0;
    }
  return ahead ? Order::forward : behind ? Order::backward : Order::copy;
}

// Runs fill(pass, from, to) on each part of the passes that lies inside [from, to), in order.
template <class Fill>
void each_part(std::span<const Pass> all, std::size_t from, std::size_t to, Fill&& fill) {
  auto pass =
      std::partition_point(all.begin(), all.end(), [&](const Pass& p) { return p.to <= from; });
  for (; pass != all.end() && pass->from < to; ++pass)
    fill(*pass, std::max(pass->from, from), std::min(pass->to, to));
}

// A piece of the result filled on its own thread. In place, the samples at its edge may read
// recording samples that the neighbouring piece overwrites (past `to` going forward, before
// `from` going backward): those are made from the untouched recording before any piece starts
// and put in place once all have ended.
struct Piece {
  std::size_t from = 0, to = 0;
  std::size_t edge_from = 0, edge_to = 0;
  std::vector<float> edge;
};

std::vector<Piece> pieces(std::size_t range) {
  const std::size_t count = std::clamp<std::size_t>(range / kPieceSamples, 1, kMostPieces);
  std::vector<Piece> all(count);
  for (std::size_t k = 0; k < count; ++k) {
    all[k].from = range * k / count;
    all[k].to = range * (k + 1) / count;
  }
  return all;
}

// Where the piece's edge lies. p is linear within a pass, so a part's ends bound what it reads;
// the margins cover the rounding and the neighbouring sample of the interpolation.
void find_edge(std::span<const Pass> all, Order order, bool last, bool first, Piece& piece) {
  piece.edge_from = piece.edge_to = order == Order::backward ? piece.from : piece.to;
  if (order == Order::forward && !last)
    each_part(all, piece.from, piece.to, [&](const Pass& pass, std::size_t a, std::size_t b) {
      const double reach = std::max(pass.map.position(a), pass.map.position(b - 1));
      if (piece.edge_from == piece.to && reach + 2.0 >= static_cast<double>(piece.to))
        piece.edge_from = a;
    });
  if (order == Order::backward && !first)
    each_part(all, piece.from, piece.to, [&](const Pass& pass, std::size_t a, std::size_t b) {
      const double reach = std::min(pass.map.position(a), pass.map.position(b - 1));
      if (reach - 1.0 < static_cast<double>(piece.from)) piece.edge_to = b;
    });
}

// Fills samples [from, to) going forward, or backward, from `source`; sample i goes to
// out[i - base].
void fill(std::span<const Pass> all, std::size_t from, std::size_t to, bool backward,
          const float* source, double n, float* out, std::size_t base = 0) {
  if (backward) {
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
  auto t_end = interpolate_timestamp(
      output, static_cast<double>(range_samples) * r_out / kEngineRate, TimestampKey::frame);
  if (!t_end) return std::move(t_end).take_error();
  auto t_last = interpolate_timestamp(input, last_sample * r_in / kEngineRate, TimestampKey::frame);
  if (!t_last) return std::move(t_last).take_error();
  if (*t_end > *t_last + kEndTolerance || input.front().time - kStartTolerance > *t_start)
    return fail("Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst.");
  return {};
}

// The entries [0, upper] of `table`, copied once each.
void keep_entries(TimestampTable& kept, std::span<const TimestampEntry> table, std::size_t upper) {
  while (kept.size() <= upper) kept.push_back(table[kept.size()]);
}

bool starts_with(std::span<const TimestampEntry> table, const TimestampTable& prefix) {
  return prefix.size() <= table.size() &&
         std::equal(prefix.begin(), prefix.end(), table.begin(),
                    [](const TimestampEntry& a, const TimestampEntry& b) {
                      return a.frame == b.frame && a.time == b.time;
                    });
}

}  // namespace

Result<std::vector<float>> align_recording(std::vector<float> recording, std::uint32_t input_rate,
                                           std::span<const TimestampEntry> input,
                                           std::uint32_t output_rate,
                                           std::span<const TimestampEntry> output,
                                           std::size_t range_samples) {
  const double r_in = input_rate;
  const double r_out = output_rate;
  if (auto covered = covers_range(recording.size(), r_in, input, r_out, output, range_samples);
      !covered)
    return std::move(covered).take_error();
  const double n = static_cast<double>(recording.size());
  const std::vector<Pass> all =
      passes(output, input, r_out / kEngineRate, kEngineRate / r_in, range_samples);
  const Order order = fill_order(all);
  std::vector<float> aligned;
  if (order == Order::copy) {
    reserve_samples(aligned, range_samples);
    aligned.resize(range_samples);
  } else {
    aligned = std::move(recording);
    if (aligned.size() < range_samples) aligned.resize(range_samples);
  }
  const float* source = order == Order::copy ? recording.data() : aligned.data();
  float* out = aligned.data();
  std::vector<Piece> parts = pieces(range_samples);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Piece& piece = parts[k];
    find_edge(all, order, k + 1 == parts.size(), k == 0, piece);
    piece.edge.resize(piece.edge_to - piece.edge_from);
    fill(all, piece.edge_from, piece.edge_to, false, source, n, piece.edge.data(), piece.edge_from);
  }
  const bool backward = order == Order::backward;
  parallel_for(parts.size(), worker_threads(), [&](std::size_t k) {
    const Piece& piece = parts[k];
    if (backward)
      fill(all, piece.edge_to, piece.to, true, source, n, out);
    else
      fill(all, piece.from, piece.edge_from, false, source, n, out);
  });
  for (const Piece& piece : parts)
    std::copy(piece.edge.begin(), piece.edge.end(), out + piece.edge_from);
  aligned.resize(range_samples);
  return aligned;
}

LiveAlignment::LiveAlignment(std::uint32_t input_rate, std::uint32_t output_rate,
                             std::size_t range_samples)
    : input_rate_(input_rate), output_rate_(output_rate), range_(range_samples) {}

void LiveAlignment::advance(std::span<const float> recording, std::span<const TimestampEntry> input,
                            std::span<const TimestampEntry> output) {
  if (next_ >= range_ || input.size() < 3 || output.size() < 3) return;
  if (aligned_.empty()) {
    reserve_samples(aligned_, range_);
    aligned_.resize(range_);
  }
  const double frames_per_sample = output_rate_ / kEngineRate;
  const double samples_per_frame = kEngineRate / input_rate_;
  const double available = static_cast<double>(recording.size());
  PassCursor cursor{next_, played_below_, captured_below_};
  while (cursor.i < range_) {
    PassCursor after = cursor;
    const auto pass =
        next_pass(output, input, frames_per_sample, samples_per_frame, range_, after, true);
    if (!pass) break;
    // Samples past the converted end wait: there the recording may still go on.
    const double reach = std::max(pass->map.position(pass->from), pass->map.position(pass->to - 1));
    if (!(reach + 1.0 < available)) break;
    keep_entries(used_output_, output, pass->map.out.upper);
    keep_entries(used_input_, input, pass->map.in.upper);
    const std::span<const Pass> one(&*pass, 1);
    fill(one, pass->from, pass->to, false, recording.data(), available, aligned_.data());
    cursor = after;
  }
  next_ = cursor.i;
  played_below_ = cursor.played_below;
  captured_below_ = cursor.captured_below;
}

Result<std::vector<float>> LiveAlignment::finish(std::vector<float> recording,
                                                 std::span<const TimestampEntry> input,
                                                 std::span<const TimestampEntry> output) && {
  // Entries the run left out at its end (timeline_gaps) change the segments already used.
  if (aligned_.empty() || !starts_with(input, used_input_) || !starts_with(output, used_output_))
    return align_recording(std::move(recording), input_rate_, input, output_rate_, output, range_);
  const double r_in = input_rate_;
  const double r_out = output_rate_;
  if (auto covered = covers_range(recording.size(), r_in, input, r_out, output, range_); !covered)
    return std::move(covered).take_error();
  const std::vector<Pass> rest = passes(output, input, r_out / kEngineRate, kEngineRate / r_in,
                                        range_, PassCursor{next_, played_below_, captured_below_});
  if (!rest.empty())
    fill(rest, rest.front().from, range_, false, recording.data(),
         static_cast<double>(recording.size()), aligned_.data());
  return std::move(aligned_);
}

}  // namespace lyrafold
