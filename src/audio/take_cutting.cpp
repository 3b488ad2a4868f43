#include "audio/take_cutting.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "audio/sample_math.h"
#include "audio/take_store.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

// Both files of a take that could not be saved; a failure to delete changes nothing.
void remove_take_files(const Folders& folders, const std::string& id) {
  auto directory = audio_directory(folders);
  if (!directory) return;
  std::error_code ignored;
  std::filesystem::remove(*directory / (id + ".wav"), ignored);
  std::filesystem::remove(*directory / (id + ".json"), ignored);
}

}  // namespace

CutRange cut_range(const Line& line, double start_ms, double latency_ms) {
  const double from_ms = std::max((line.start_ms - start_ms) + latency_ms - 250.0, 0.0);
  const double to_ms = (line.end_ms - start_ms) + latency_ms + 300.0;
  return {saturating_round_unsigned(from_ms * 48.0), saturating_round_unsigned(to_ms * 48.0)};
}

Result<std::vector<Take>> cut_takes(const Request& request, std::span<const float> aligned,
                                    const Folders& folders, SystemNow system_now) {
  const std::int64_t latency = ms_to_samples(request.latency_ms);  // λ
  const std::int64_t start = ms_to_samples(request.start_ms);      // σ
  std::vector<Take> takes;
  for (const Line& line : request.lines) {
    const CutRange cut = cut_range(line, request.start_ms, request.latency_ms);
    if (cut.end > aligned.size()) return fail(kCutEndMissing);
    if (cut.end <= cut.begin) return fail(kCutEmpty);
    const auto since_epoch = system_now().time_since_epoch();
    if (since_epoch.count() < 0) return fail(kSystemTimeInvalid);

    Take take;
    take.created_at_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
    take.id = new_uuid_v4();
    // The request's ids were checked by audio_start; files always carry the canonical form.
    take.user_id = canonical_uuid(request.user_id).value_or(request.user_id);
    take.session_id = canonical_uuid(request.session_id).value_or(request.session_id);
    take.line_id = line.id;
    take.duration_samples = cut.end - cut.begin;
    take.song_start_sample = static_cast<std::int64_t>(cut.begin) + start - latency;
    take.latency_offset_samples = latency;
    const auto samples = aligned.subspan(cut.begin, cut.end - cut.begin);
    if (auto saved = save_take(folders, take, samples); !saved) {
      remove_take_files(folders, take.id);
      return std::move(saved).take_error();
    }
    takes.push_back(std::move(take));
  }
  return takes;
}

}  // namespace lyrafold
