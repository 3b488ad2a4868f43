/*
 * Turns a run's aligned recording into one take per line. cut_range maps the line's times to a
 * sample slice, and cut_line checks that slice and fills the Take. cut_takes cuts lines in order
 * up to the first failure, then passes every cut take to save_takes, with scoring as the work
 * finished before metadata is written.
 */
#include "audio/take_cutting.h"

#include <algorithm>

#include "audio/sample_math.h"
#include "audio/take_store.h"
#include "support/parallel_for.h"
#include "support/uuid.h"

namespace lyrafold {
CutRange cut_range(const Line& line, double start_ms, double latency_ms) {
  const double from_ms = std::max((line.start_ms - start_ms) + latency_ms - 250.0, 0.0);
  const double to_ms = (line.end_ms - start_ms) + latency_ms + 300.0;
  return {saturating_round_unsigned(from_ms * 48.0), saturating_round_unsigned(to_ms * 48.0)};
}

namespace {

Result<TakeAudio> cut_line(const Request& request, const Line& line, std::span<const float> aligned,
                           SystemNow system_now) {
  const std::int64_t latency = ms_to_samples(request.latency_ms);  // λ
  const std::int64_t start = ms_to_samples(request.start_ms);      // σ
  const CutRange range = cut_range(line, request.start_ms, request.latency_ms);
  if (range.end > aligned.size()) return fail(kCutEndMissing);
  if (range.end <= range.begin) return fail(kCutEmpty);
  const auto since_epoch = system_now().time_since_epoch();
  // created_at_ms is unsigned, so a clock set before the epoch is refused rather than wrapped.
  if (since_epoch.count() < 0) return fail(kSystemTimeInvalid);

  Take take;
  take.created_at_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  take.id = new_uuid_v4();
  // The request's ids were checked by audio_start; files always carry the canonical form.
  take.user_id = canonical_uuid(request.user_id).value_or(request.user_id);
  take.session_id = canonical_uuid(request.session_id).value_or(request.session_id);
  take.line_id = line.id;
  take.duration_samples = range.end - range.begin;
  // Maps the slice start back onto the song timeline: track index plus run start minus latency,
  // undoing the shift made in cut_range.
  take.song_start_sample = static_cast<std::int64_t>(range.begin) + start - latency;
  take.latency_offset_samples = latency;
  // The samples are a view into `aligned`, not a copy, so the caller's buffer must outlive the
  // returned TakeAudio.
  return TakeAudio{std::move(take), aligned.subspan(range.begin, range.end - range.begin)};
}

}  // namespace

Result<std::vector<Take>> cut_takes(const Request& request, std::span<const float> aligned,
                                    const Folders& folders, SystemNow system_now,
                                    const TakeScorer& scorer) {
  std::vector<TakeAudio> cut;
  Status cutting;
  for (const Line& line : request.lines) {
    auto one = cut_line(request, line, aligned, system_now);
    if (!one) {
      cutting = fail(one.error());
      break;
    }
    cut.push_back(std::move(*one));
  }
  std::function<void()> score_all;
  if (scorer)
    score_all = [&] {
      parallel_for(cut.size(), worker_threads(),
                   [&](std::size_t i) { cut[i].take.score = scorer(cut[i].take, cut[i].samples); });
    };
  // The lines cut before a failing one keep their takes, as if each had been saved at its cut.
  if (auto saved = save_takes(folders, cut, score_all); !saved)
    return std::move(saved).take_error();
  // A save failure is reported ahead of a cutting failure; the takes are returned only when both
  // succeed.
  if (!cutting) return std::move(cutting).take_error();
  std::vector<Take> takes;
  for (auto& one : cut) takes.push_back(std::move(one.take));
  return takes;
}

}  // namespace lyrafold
