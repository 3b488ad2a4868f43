/*
 * Keeps the bookkeeping of one claimed job. JobRun prepares and removes the scratch folder,
 * throttles progress reports to the queue, writes step log lines, and maps each ending to a
 * JobOutcome. Alongside it a Heartbeat thread sends the latest percent on its own QueueClient at a
 * fixed interval. It sets a lost flag when a report is refused, and JobRun checks that flag on
 * every progress call.
 */
#include "worker/job_run.h"

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

namespace lyrafold::worker {

namespace {

using Clock = std::chrono::steady_clock;

std::string seconds_since(Clock::time_point start) {
  std::ostringstream text;
  text.precision(3);
  text << std::fixed << std::chrono::duration<double>(Clock::now() - start).count() << "s";
  return text.str();
}

}  // namespace

// Reports the job's progress on a connection of its own every third of the lease, so that a
// long step (a large upload, a long mix) never lets the lease run out; notices when the job is
// not ours any more.
class Heartbeat {
 public:
  // With a 30 s lease the interval is 10 s, and it never drops below 500 ms. The thread starts
  // only after every member it uses exists, because thread_ is declared last.
  Heartbeat(const WorkerSettings& settings, const std::string& job)
      : queue_(Backend{settings.url, settings.service_key}, settings.name),
        job_(job),
        every_(std::max<Clock::duration>(settings.lease / 3, std::chrono::milliseconds(500))),
        thread_([this] { run(); }) {}
  ~Heartbeat() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  void set_percent(int percent) { percent_ = percent; }
  bool lost() const { return lost_; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    // wait_for returns false on a timeout while done_ is unset, so each timeout sends one report;
    // the lock is dropped for the network call so the destructor can set done_ meanwhile.
    while (!wake_.wait_for(lock, every_, [this] { return done_; })) {
      lock.unlock();
      // Once set, lost_ is never cleared.
      if (!queue_.report_progress(job_, percent_)) lost_ = true;
      lock.lock();
    }
  }

  QueueClient queue_;
  std::string job_;
  Clock::duration every_;
  std::atomic<int> percent_{0};
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

JobRun::JobRun(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
               JobLog& log, const std::atomic<bool>& stopping)
    : queue_(queue),
      job_(job.id),
      log_(log),
      stopping_(stopping),
      folder_(settings.scratch / (settings.name + "-" + job.id)),
      heartbeat_(std::make_unique<Heartbeat>(settings, job.id)) {
  std::error_code ec;
  // Clearing before creating removes leftovers of an earlier attempt; errors are ignored through
  // ec.
  std::filesystem::remove_all(folder_, ec);
  std::filesystem::create_directories(folder_, ec);
}

JobRun::~JobRun() {
  // The heartbeat is stopped first, so no report goes out after the run has ended.
  heartbeat_.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void JobRun::log(std::string_view step, std::string_view detail) { log_.line(job_, step, detail); }

bool JobRun::progress(std::string_view step, double fraction, int percent) {
  // A step that reports no start began when the one before it ended.
  if (step != step_) {
    step_ = step;
    if (fraction <= 0.0) step_started_ = Clock::now();
  }
  heartbeat_->set_percent(percent);
  const bool edge = fraction <= 0.0 || fraction >= 1.0;
  // At 42 % inside a step, with 41 reported half a second ago, nothing is sent here, but the
  // heartbeat already carries 42.
  if (percent != reported_ && (edge || Clock::now() - reported_at_ >= std::chrono::seconds(1))) {
    reported_ = percent;
    reported_at_ = Clock::now();
    if (!queue_.report_progress(job_, percent)) return false;
  }
  if (fraction >= 1.0) {
    log(step, "done " + seconds_since(step_started_) + " progress=" + std::to_string(percent));
    step_started_ = Clock::now();
  }
  return !stopping_ && !heartbeat_->lost();
}

JobOutcome JobRun::give_up(const std::string& message) {
  const Status failed = queue_.fail(job_, message);
  log("failed", message + (failed ? "" : " (nicht gemeldet: " + failed.error() + ")"));
  // If even the failure report is refused, the job counts as lost.
  return failed ? JobOutcome::failed : JobOutcome::lost;
}

JobOutcome JobRun::hand_back() {
  const Status released = queue_.release(job_);
  log("released", released ? "handed back" : released.error());
  return released ? JobOutcome::released : JobOutcome::lost;
}

JobOutcome JobRun::interrupted() {
  if (heartbeat_->lost()) {
    log("lost", "the job is no longer this worker's");
    return JobOutcome::lost;
  }
  if (stopping_) return hand_back();
  log("lost", "the backend did not take the progress report");
  return JobOutcome::lost;
}

JobOutcome JobRun::transfer_failed(std::string_view step, const std::string& error) {
  log(step, "failed: " + error);
  return stopping_ ? hand_back() : JobOutcome::lost;
}

std::string JobRun::total() const { return seconds_since(started_); }

}  // namespace lyrafold::worker
