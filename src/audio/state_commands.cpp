/*
 * Answers the commands that only read or flag the shared AudioState: a status snapshot advanced to
 * an instant on the host clock, that clock in milliseconds, a stop request, and removal of one
 * prepared cache file.
 */
#include "audio/state_commands.h"

#include <algorithm>
#include <system_error>

#include "audio/audio_start.h"

namespace lyrafold {

Result<AudioStatus> audio_status(AudioState& state) {
  return audio_status_at(state, state.host ? state.host->now() : MonotonicTime{});
}

Result<AudioStatus> audio_status_at(AudioState& state, MonotonicTime now) {
  // The status is copied under its lock; an empty result means the lock could not be used.
  auto copy = state.status->with([](const AudioStatus& status) { return status; });
  if (!copy) return fail(kStatusLockBroken);
  if (copy->running && copy->heard_at_ns && state.host) {
    const double since_ms = static_cast<double>(now.count() - *copy->heard_at_ns) / 1e6;
    // The position is the last heard position plus the time since it was heard, capped at what was
    // written. Example: heard 1000 ms, 30 ms ago, with 1020 ms written, gives 1020.
    copy->position_ms = std::min(copy->heard_ms + since_ms, copy->written_ms);
  }
  return std::move(*copy);
}

Result<double> audio_clock(AudioState& state) {
  if (!state.host) return fail(kNoAudioSystem);
  return static_cast<double>(state.host->now().count()) / 1e6;
}

void audio_stop(AudioState& state) { state.stop->store(true); }

Status audio_release(AudioState& state, std::string_view id) {
  const bool ok = state.prepared.with([&](auto& prepared) {
    const auto entry = prepared.find(std::string(id));
    // An unknown id is not an error.
    if (entry == prepared.end()) return;
    std::error_code ignored;  // a cache file that cannot be removed goes at the next clean-up
    std::filesystem::remove(entry->second, ignored);
    prepared.erase(entry);
  });
  if (!ok) return fail(kPreparedLockBroken);
  return {};
}

}  // namespace lyrafold
