#pragma once
// One claimed mix job: the frozen takes, the instrumental (and the vocal guide) downloaded, the
// mix made, WAV and MP3 uploaded to "mixes", the job finished. Every step can run again (a
// retried mix overwrites its files).

#include <atomic>
#include <string_view>

#include "worker/job_log.h"
#include "worker/job_run.h"
#include "worker/queue_client.h"
#include "worker/settings.h"

namespace lyrafold::worker {

inline constexpr std::string_view kMixCrashedText =
    "Der Mix ist dreimal abgebrochen. Bitte den Mix erneut versuchen.";

JobOutcome run_mix_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                       JobLog& log, const std::atomic<bool>& stopping);

}  // namespace lyrafold::worker
