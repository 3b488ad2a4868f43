#pragma once
// What every claimed job shares, whatever its kind: its scratch folder, the heartbeat, progress
// reports with one log line per step, and the ways a run ends (failed, handed back, lost).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "worker/job_log.h"
#include "worker/queue_client.h"
#include "worker/settings.h"

namespace lyrafold::worker {

// Attempts that ended without finish, failure or hand-back (a crashed or killed worker).
inline constexpr int kMaxAttempts = 3;

enum class JobOutcome { finished, failed, released, lost };

class Heartbeat;

class JobRun {
 public:
  JobRun(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job, JobLog& log,
         const std::atomic<bool>& stopping);
  ~JobRun();
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // The job's own folder, emptied at the start and removed at the end.
  const std::filesystem::path& folder() const { return folder_; }
  void log(std::string_view step, std::string_view detail);

  // `percent` of the whole job while `step` runs (`fraction` of it done). A new step name starts
  // the step's clock, fraction 1 writes its log line. Reported when the percent moves: at once at
  // a step's edges, within a step at most once a second. False when the job has to stop.
  bool progress(std::string_view step, double fraction, int percent);

  // Failed with the sentence the members see.
  JobOutcome give_up(const std::string& message);
  // Stopped by a signal, taken over by another worker, or the backend unreachable.
  JobOutcome interrupted();
  // A transfer the backend did not take: the lease brings the job back (an attempt), unless the
  // worker is stopping anyway.
  JobOutcome transfer_failed(std::string_view step, const std::string& error);
  // Seconds since the claim, for the last log line.
  std::string total() const;

 private:
  using Clock = std::chrono::steady_clock;
  JobOutcome hand_back();

  QueueClient& queue_;
  std::string job_;  // its id
  JobLog& log_;
  const std::atomic<bool>& stopping_;
  Clock::time_point started_ = Clock::now();
  std::filesystem::path folder_;
  std::unique_ptr<Heartbeat> heartbeat_;
  std::string step_;
  Clock::time_point step_started_ = Clock::now();
  int reported_ = -1;
  Clock::time_point reported_at_ = Clock::now();
};

}  // namespace lyrafold::worker
