/*
 * Runs the audio_start command. It checks the request (ids, ranges, lines, then disk quota),
 * resolves the source and guide files and fixes a scheduled start. Only then does it claim the
 * shared status and hand a copy of everything to the run thread. Any refusal before the claim
 * leaves the state untouched; once the status is claimed, a failure to start the thread is written
 * into the status instead of being returned. stop_audio_run and audio_devices work on the same
 * AudioState.
 */
#include "audio/audio_start.h"

#include <cmath>
#include <thread>

#include "audio/devices.h"
#include "audio/run_audio.h"
#include "audio/take_store.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

constexpr std::size_t kMaxLines = 2000;
constexpr std::size_t kMaxLineIdBytes = 64;

bool within(double x, double low, double high) { return std::isfinite(x) && x >= low && x <= high; }

Status check_ids(const Request& r) {
  if (!parse_uuid(r.user_id) || !parse_uuid(r.session_id)) return fail(kBadAudioId);
  return {};
}

Status check_range(const Request& r) {
  static constexpr const char* kModes[] = {"record", "listen", "preview", "calibrate", "meter"};
  if (std::find(std::begin(kModes), std::end(kModes), r.mode) == std::end(kModes))
    return fail(kBadRange);
  // The infinite bounds leave only finiteness and one side checked; the delay may lie up to 363 s
  // before and 60 s after arrival.
  const bool ok = within(r.delay_ms, -363000, 60000) && within(r.start_ms, -4000, INFINITY) &&
                  within(r.end_ms, -INFINITY, 363000) && r.end_ms > r.start_ms &&
                  within(r.latency_ms, -2000, 2000) && r.guide_gain >= 0.0f &&
                  r.guide_gain <= 0.5f && r.source_gain >= 0.0 &&
                  r.source_gain <= 1.0;  // not a number fails both comparisons
  if (!ok) return fail(kBadRange);
  return {};
}

Status check_lines(const Request& r) {
  if (r.mode != "record") return {};
  // Only record runs carry lines: between 1 and 2000 of them, each id 1 to 64 bytes, each line
  // inside [start_ms, end_ms].
  if (r.lines.empty() || r.lines.size() > kMaxLines) return fail(kBadLines);
  for (const Line& line : r.lines) {
    const bool ok = !line.id.empty() && line.id.size() <= kMaxLineIdBytes &&
                    std::isfinite(line.start_ms) && std::isfinite(line.end_ms) &&
                    r.start_ms <= line.start_ms && line.start_ms < line.end_ms &&
                    line.end_ms <= r.end_ms;
    if (!ok) return fail(kBadLines);
  }
  return {};
}

Status check_quota(const AudioState& state) {
  auto size = audio_directory_size(state.folders);
  if (!size) return std::move(size).take_error();
  if (*size > kAudioQuotaBytes) return fail(kQuotaFull);
  return {};
}

Result<std::filesystem::path> prepared_path(AudioState& state, const std::string& id) {
  // There are two kinds of absence: an empty outer result is reported as the store being locked,
  // while an id missing from the map asks for the audio to be loaded again.
  auto path =
      state.prepared.with([&](const auto& prepared) -> std::optional<std::filesystem::path> {
        const auto entry = prepared.find(id);
        if (entry == prepared.end()) return std::nullopt;
        return entry->second;
      });
  if (!path) return fail(kPreparedLockBroken);
  if (!*path) return fail(kPrepareAgain);
  return std::move(**path);
}

// Source and guide files of the run, by mode.
Status resolve_audio(AudioState& state, const Request& r, RunInputs& run) {
  // Preview replays a stored take of this user; record and listen use prepared cache files;
  // calibrate and meter need no file.
  if (r.mode == "preview") {
    if (!r.source) return fail(kTakeMissing);
    auto take = load_take(state.folders, *r.source, r.user_id);
    if (!take) return std::move(take).take_error();
    run.source = std::move(take->audio_path);
    return {};
  }
  if (r.mode != "record" && r.mode != "listen") return {};
  if (r.source) {
    auto source = prepared_path(state, *r.source);
    if (!source) return std::move(source).take_error();
    run.source = std::move(*source);
  }
  if ((r.mode == "record" || r.mode == "listen") && r.guide) {
    auto guide = prepared_path(state, *r.guide);
    if (!guide) return std::move(guide).take_error();
    run.guide = std::move(*guide);
  }
  // The guide is optional; the source is required for record and listen.
  if (!run.source) return fail(kSourceMissing);
  return {};
}

// `startAtMs` when given, else `arrived` + delayMs; either within the delay's range of `arrived`.
Status schedule(MonotonicTime arrived, const Request& r, RunInputs& run) {
  if (r.mode != "listen" || !r.scheduled) return {};
  double delay_ms = r.delay_ms;
  if (r.start_at_ms) {
    // start_at_ms is read on the host clock in milliseconds: arriving at 10 s with start_at_ms
    // 12000 gives a delay of 2000 ms, hence at = 12 000 000 000 ns.
    delay_ms = *r.start_at_ms - static_cast<double>(arrived.count()) / 1e6;
    if (!within(delay_ms, -363000, 60000)) return fail(kRevealInvalid);
  }
  const double delay_ns = std::round(delay_ms * 1e6);
  std::int64_t at = 0;
  // The 9.2e18 bound keeps the cast to int64 in range, and the checked addition refuses a sum past
  // the clock's range.
  if (!std::isfinite(delay_ns) || std::fabs(delay_ns) >= 9.2e18 ||
      __builtin_add_overflow(arrived.count(), static_cast<std::int64_t>(delay_ns), &at))
    return fail(kRevealInvalid);
  run.scheduled_start = MonotonicTime(at);
  return {};
}

// Steps 8 and 9: refuse while a run is going on, else reset the record for the new run.
Status claim_status(AudioState& state) {
  // Testing and setting running under one lock lets only one of two concurrent starts claim the
  // status.
  auto claimed = state.status->with([](AudioStatus& status) {
    if (status.running) return false;
    status = AudioStatus{};
    status.running = true;
    status.phase = "Lade Audio …";
    return true;
  });
  if (!claimed) return fail(kPreparedLockBroken);
  if (!*claimed) return fail(kAlreadyRunning);
  return {};
}

}  // namespace

Status audio_start(AudioState& state, const Request& request) {
  if (!state.host) return fail(kNoAudioSystem);
  // A delay counts from the command's arrival, not from the end of the checks below (the quota
  // check walks the disk).
  const MonotonicTime arrived = state.host->now();
  RunInputs run;
  // The three checks run in this order and the first refusal is returned; the quota check follows
  // them because it walks the disk.
  for (auto check : {check_ids, check_range, check_lines})
    if (auto checked = check(request); !checked) return checked;
  if (auto quota = check_quota(state); !quota) return quota;
  if (auto resolved = resolve_audio(state, request, run); !resolved) return resolved;
  if (auto scheduled = schedule(arrived, request, run); !scheduled) return scheduled;
  // Everything that may throw (copies) happens before the status is claimed.
  run.request = request;
  run.folders = state.folders;
  run.status = state.status;
  run.stop = state.stop;
  run.host = state.host;
  if (auto claimed = claim_status(state); !claimed) return claimed;
  // The flag is cleared only after the claim, so a refused start never resets the stop flag of a
  // run already going on.
  state.stop->store(false);
  std::string failed;
  try {
    state.run_thread.start([run = std::move(run)] { run_and_publish(run); });
    return {};
  } catch (const std::system_error& e) {
    failed = e.what();
  } catch (...) {
    failed = kOutOfMemory;
  }
  // Without a thread the run ends here, reported like any other run error; the status is never
  // left claimed.
  (void)state.status->with([&](AudioStatus& s) {
    s.running = false;
    s.phase = "Fehler";
    s.error = std::move(failed);
  });
  // The start still reports success here: the caller learns of the failed thread start from the
  // status.
  return {};
}

bool stop_audio_run(AudioState& state, std::chrono::milliseconds limit) {
  // The flag is set before waiting, so the run can see it while finish waits up to limit.
  state.stop->store(true);
  return state.run_thread.finish(limit);
}

Result<AudioDevices> audio_devices(AudioState& state) {
  if (!state.host) return fail(kNoAudioSystem);
  return list_audio_devices(*state.host);
}

}  // namespace lyrafold
