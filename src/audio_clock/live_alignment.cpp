/*
 * Builds the aligned recording pass by pass while the run plays, then completes it at the end.
 * advance asks next_pass only for settled passes, fills each one once enough recording has
 * arrived, and keeps the table entries it used and where the cursor stopped. finish resumes from
 * that cursor with open segments allowed. It starts over with align_recording when nothing was
 * filled live or when the final tables no longer begin with the entries used.
 */
#include "audio_clock/live_alignment.h"

#include <algorithm>

#include "audio_clock/align.h"
#include "audio_clock/align_passes.h"
#include "support/sample_buffer.h"

namespace lyrafold {
namespace {

using namespace alignment;

// The entries [0, upper] of `table`, copied once each.
void keep_entries(TimestampTable& kept, std::span<const TimestampEntry> table, std::size_t upper) {
  while (kept.size() <= upper) kept.push_back(table[kept.size()]);
}

// True when table begins with exactly prefix's entries, compared by frame and time; an empty
// prefix always matches.
bool starts_with(std::span<const TimestampEntry> table, const TimestampTable& prefix) {
  return prefix.size() <= table.size() &&
         std::equal(prefix.begin(), prefix.end(), table.begin(),
                    [](const TimestampEntry& a, const TimestampEntry& b) {
                      return a.frame == b.frame && a.time == b.time;
                    });
}

}  // namespace

LiveAlignment::LiveAlignment(std::uint32_t input_rate, std::uint32_t output_rate,
                             std::size_t range_samples)
    : input_rate_(input_rate), output_rate_(output_rate), range_(range_samples) {}

void LiveAlignment::advance(std::span<const float> recording, std::span<const TimestampEntry> input,
                            std::span<const TimestampEntry> output) {
  // A settled segment needs an end inside the table, which takes a third entry, so smaller tables
  // wait for later calls.
  if (next_ >= range_ || input.size() < 3 || output.size() < 3) return;
  if (aligned_.empty()) {
    // Allocated on the first useful call; resize leaves samples from next_ on at zero until they
    // are filled.
    reserve_samples(aligned_, range_);
    aligned_.resize(range_);
  }
  const double frames_per_sample = output_rate_ / kEngineRate;
  const double samples_per_frame = kEngineRate / input_rate_;
  const double available = static_cast<double>(recording.size());
  PassCursor cursor{next_, played_below_, captured_below_};
  while (cursor.i < range_) {
    PassCursor after = cursor;
    // after receives the readers' progress but is copied into cursor only once the pass is filled,
    // so a pass still waiting for recording is asked for again on the next call.
    const auto pass =
        next_pass(output, input, frames_per_sample, samples_per_frame, range_, after, true);
    if (!pass) break;
    // Samples past the converted end wait: there the recording may still go on.
    const double reach = std::max(pass->map.position(pass->from), pass->map.position(pass->to - 1));
    // sample_at reads positions p and p + 1 and returns silence once p + 1 reaches the size.
    // Filling now would fix zeros where later audio lands: with 1000 samples, reach 998.4 passes,
    // 999 waits.
    if (!(reach + 1.0 < available)) break;
    // finish compares these copies against the final tables to detect entries that changed behind
    // filled samples.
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
  // The same rates as in advance, resumed at the saved cursor. settled is false here, so each
  // table's open last segment is used as well.
  const std::vector<Pass> rest = passes(output, input, r_out / kEngineRate, kEngineRate / r_in,
                                        range_, PassCursor{next_, played_below_, captured_below_});
  // rest.front().from equals next_, so this fills exactly the samples advance left.
  if (!rest.empty())
    fill(rest, rest.front().from, range_, false, recording.data(),
         static_cast<double>(recording.size()), aligned_.data());
  return std::move(aligned_);
}

}  // namespace lyrafold
