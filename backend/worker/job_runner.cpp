#include "worker/job_runner.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "worker/job_stages.h"
#include "worker/song_pipeline.h"

namespace lyrafold::worker {

namespace {

using Clock = std::chrono::steady_clock;

std::string seconds_since(Clock::time_point start) {
  std::ostringstream text;
  text.precision(3);
  text << std::fixed << std::chrono::duration<double>(Clock::now() - start).count() << "s";
  return text.str();
}

// The job's folder under the scratch folder, removed with everything in it at the end.
struct ScratchFolder {
  std::filesystem::path path;
  explicit ScratchFolder(std::filesystem::path p) : path(std::move(p)) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Reports the job's progress on a connection of its own every third of the lease, so that a
// long step (a large upload) never lets the lease run out; notices when the job is not ours.
class Heartbeat {
 public:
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
    while (!wake_.wait_for(lock, every_, [this] { return done_; })) {
      lock.unlock();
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

}  // namespace

JobOutcome run_song_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                        const StemSeparator& separator, JobLog& log,
                        const std::atomic<bool>& stopping) {
  const auto job_start = Clock::now();
  log.line(job.id, "claim", "song=" + job.song_id + " attempt=" + std::to_string(job.attempts));
  auto give_up = [&](const std::string& message) {
    const Status failed = queue.fail(job.id, message);
    log.line(job.id, "failed",
             message + (failed ? "" : " (nicht gemeldet: " + failed.error() + ")"));
    return failed ? JobOutcome::failed : JobOutcome::lost;
  };
  if (job.attempts > kMaxAttempts) return give_up(std::string(kCrashedText));

  Heartbeat heartbeat(settings, job.id);
  Stage current = Stage::download;
  auto step_start = Clock::now();
  int reported = -1;
  auto reported_at = Clock::now();
  // Progress of the job thread: a log line when a step ends; a report when the percent moves,
  // within a step at most once a second.
  auto progress = [&](Stage stage, double fraction) {
    if (fraction <= 0.0 && stage != current) {
      current = stage;
      step_start = Clock::now();
    }
    const int percent = job_percent(stage, fraction);
    heartbeat.set_percent(percent);
    const bool boundary = fraction <= 0.0 || fraction >= 1.0;
    if (percent != reported &&
        (boundary || Clock::now() - reported_at >= std::chrono::seconds(1))) {
      reported = percent;
      reported_at = Clock::now();
      if (!queue.report_progress(job.id, percent)) return false;
    }
    if (fraction >= 1.0)
      log.line(job.id, stage_info(stage).name,
               "done " + seconds_since(step_start) + " progress=" + std::to_string(percent));
    return !stopping && !heartbeat.lost();
  };
  auto hand_back = [&]() {
    const Status released = queue.release(job.id);
    log.line(job.id, "released", released ? "handed back" : released.error());
    return released ? JobOutcome::released : JobOutcome::lost;
  };
  auto interrupted = [&]() {
    if (heartbeat.lost()) {
      log.line(job.id, "lost", "the job is no longer this worker's");
      return JobOutcome::lost;
    }
    if (stopping) return hand_back();
    log.line(job.id, "lost", "the backend did not take the progress report");
    return JobOutcome::lost;
  };

  ScratchFolder scratch(settings.scratch / (settings.name + "-" + job.id));
  progress(Stage::download, 0.0);
  auto song = queue.song(job.song_id);
  if (!song) return give_up(song.error());
  const std::filesystem::path original = scratch.path / "original";
  if (auto fetched = queue.download("songs", song->original_path, original); !fetched) {
    log.line(job.id, "download", "failed: " + fetched.error());
    return stopping ? hand_back() : JobOutcome::lost;  // the lease brings it back
  }
  if (!progress(Stage::download, 1.0)) return interrupted();

  auto processed =
      process_song(original, {song->title, song->artist}, scratch.path, separator, progress);
  if (!processed) {
    if (processed.error() == kStoppedText) return interrupted();
    return give_up(processed.error());
  }

  if (!progress(Stage::upload, 0.0)) return interrupted();
  const std::string base = song->group_id + "/" + song->id + "/";
  FinishedSong finished{processed->duration_ms, base + "instrumental.wav", std::nullopt,
                        base + "chart.json", processed->chart};
  Status uploaded =
      queue.upload("stems", finished.instrumental_path, processed->instrumental, "audio/wav");
  if (uploaded && processed->vocals) {
    finished.vocals_path = base + "vocals.wav";
    uploaded = queue.upload("stems", *finished.vocals_path, *processed->vocals, "audio/wav");
  }
  if (uploaded)
    uploaded =
        queue.upload_text("stems", base + "waveform.json", processed->waveform, "application/json");
  if (uploaded)
    uploaded = queue.upload_text("charts", finished.chart_path, processed->chart.dump(),
                                 "application/json");
  if (!uploaded) {
    log.line(job.id, "upload", "failed: " + uploaded.error());
    return stopping ? hand_back() : JobOutcome::lost;
  }
  if (!progress(Stage::upload, 1.0)) return interrupted();

  progress(Stage::finish, 0.0);
  if (auto done = queue.finish_song(job.id, finished); !done) return give_up(done.error());
  log.line(job.id, "finish",
           "ready duration_ms=" + std::to_string(processed->duration_ms) + " total " +
               seconds_since(job_start));
  return JobOutcome::finished;
}

}  // namespace lyrafold::worker
