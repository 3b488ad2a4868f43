#pragma once
// One claimed song job from download to finish. Every step can run again: uploads overwrite,
// finishing checks that the job is still ours.

#include <atomic>
#include <string_view>

#include "worker/job_log.h"
#include "worker/job_run.h"
#include "worker/queue_client.h"
#include "worker/settings.h"
#include "worker/stem_separator.h"

namespace lyrafold::worker {

inline constexpr std::string_view kCrashedText =
    "Die Verarbeitung ist dreimal abgebrochen. Bitte die Datei prüfen und den Song erneut "
    "verarbeiten lassen.";

JobOutcome run_song_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                        const StemSeparator& separator, JobLog& log,
                        const std::atomic<bool>& stopping);

}  // namespace lyrafold::worker
