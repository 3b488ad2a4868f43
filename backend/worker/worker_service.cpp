/*
 * Runs the worker service. run_worker starts settings.concurrency threads, and each opens its own
 * QueueClient and loops on claiming a job. Each job goes to run_mix_job or run_song_job according
 * to its kind. A failed or empty claim waits settings.poll before the next attempt. The one
 * StopSignal is shared by every loop and passed into running jobs as its atomic flag, and
 * run_worker returns only once every loop has seen it.
 */
#include "worker/worker_service.h"

#include <thread>
#include <vector>

#include "audio_codec/fftw_planner.h"
#include "worker/job_runner.h"
#include "worker/mix_job.h"
#include "worker/queue_client.h"

namespace lyrafold::worker {

void StopSignal::request() {
  {
    // The flag is set under the mutex, so a waiter cannot check the predicate, miss the change and
    // then sleep through the notify.
    std::lock_guard lock(mutex_);
    flag_ = true;
  }
  wake_.notify_all();
}

bool StopSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns true as soon as a stop is requested, or false once the timeout passes without one.
  return wake_.wait_for(lock, timeout, [this] { return flag_.load(); });
}

namespace {

void job_loop(const WorkerSettings& settings, const StemSeparator& separator, JobLog& log,
              StopSignal& stop) {
  QueueClient queue(Backend{settings.url, settings.service_key}, settings.name);
  while (!stop.requested()) {
    auto claimed = queue.claim_job(settings.lease);
    // A failed claim is logged and then, like an empty claim, falls through to the poll wait.
    if (!claimed) {
      log.line("-", "claim", "failed: " + claimed.error());
    } else if (*claimed) {
      const ClaimedJob& job = **claimed;
      if (job.kind == kMixJob)
        run_mix_job(settings, queue, job, log, stop.flag());
      else
        run_song_job(settings, queue, job, separator, log, stop.flag());
      // After a job, the next claim follows at once with no poll wait.
      continue;  // look for the next job at once
    }
    stop.wait_for(settings.poll);
  }
}

}  // namespace

void run_worker(const WorkerSettings& settings, const StemSeparator& separator, JobLog& log,
                StopSignal& stop) {
  log.line("-", "start",
           "url=" + settings.url + " concurrency=" + std::to_string(settings.concurrency) +
               " lease=" + std::to_string(settings.lease.count()) + "s");
  // Before any job runs: aubio plans FFTs too, and only FFTW's own lock covers every planner.
  make_fftw_planner_thread_safe();
  std::vector<std::jthread> loops;
  for (int i = 0; i < settings.concurrency; ++i)
    loops.emplace_back([&] { job_loop(settings, separator, log, stop); });
  // Destroying each jthread joins it, so this blocks until every loop has observed the stop and
  // left.
  loops.clear();  // joins
  log.line("-", "stop", "all jobs handed back or done");
}

}  // namespace lyrafold::worker
