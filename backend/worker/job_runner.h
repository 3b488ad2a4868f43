#pragma once
// One claimed song job from download to finish, with progress, a heartbeat and one log line per
// step. Every step can run again: uploads overwrite, finishing checks that the job is still ours.

#include <atomic>
#include <string>
#include <string_view>

#include "worker/job_log.h"
#include "worker/queue_client.h"
#include "worker/settings.h"
#include "worker/stem_separator.h"

namespace lyrafold::worker {

// Attempts that ended without finish, failure or hand-back (a crashed or killed worker).
inline constexpr int kMaxAttempts = 3;

inline constexpr std::string_view kCrashedText =
    "Die Verarbeitung ist dreimal abgebrochen. Bitte die Datei prüfen und den Song erneut "
    "verarbeiten lassen.";

enum class JobOutcome { finished, failed, released, lost };

JobOutcome run_song_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                        const StemSeparator& separator, JobLog& log,
                        const std::atomic<bool>& stopping);

}  // namespace lyrafold::worker
