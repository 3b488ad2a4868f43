#pragma once
// The long-running worker: `concurrency` job loops that claim song and mix jobs, run them and
// poll, until stopped.
// A stop hands running jobs back at their next step instead of waiting for them to finish.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "worker/job_log.h"
#include "worker/settings.h"
#include "worker/stem_separator.h"

namespace lyrafold::worker {

class StopSignal {
 public:
  void request();
  bool requested() const { return flag_; }
  const std::atomic<bool>& flag() const { return flag_; }
  // Waits up to `timeout`; true when a stop was requested.
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

void run_worker(const WorkerSettings& settings, const StemSeparator& separator, JobLog& log,
                StopSignal& stop);

}  // namespace lyrafold::worker
