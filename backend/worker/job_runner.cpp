/*
 * Drives one claimed song job through JobRun. After the attempt check it downloads the original
 * and runs process_song in the job folder. It then uploads the stems, waveform and chart in turn
 * and finishes the job, turning each failure into a JobOutcome. A single lambda maps every stage
 * and fraction to a step name and a percent of the whole job.
 */
#include "worker/job_runner.h"

#include <filesystem>

#include "worker/job_stages.h"
#include "worker/song_pipeline.h"

namespace lyrafold::worker {

JobOutcome run_song_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                        const StemSeparator& separator, JobLog& log,
                        const std::atomic<bool>& stopping) {
  JobRun run(settings, queue, job, log, stopping);
  run.log("claim", "song=" + job.song_id + " attempt=" + std::to_string(job.attempts));
  if (job.attempts > kMaxAttempts) return run.give_up(std::string(kCrashedText));

  auto progress = [&](Stage stage, double fraction) {
    return run.progress(stage_info(stage).name, fraction, job_percent(stage, fraction));
  };

  progress(Stage::download, 0.0);
  auto song = queue.song(job.song_id);
  if (!song) return run.give_up(song.error());
  const std::filesystem::path original = run.folder() / "original";
  if (auto fetched = queue.download("songs", song->original_path, original); !fetched)
    return run.transfer_failed("download", fetched.error());
  if (!progress(Stage::download, 1.0)) return run.interrupted();

  auto processed =
      process_song(original, {song->title, song->artist}, run.folder(), separator, progress);
  if (!processed) {
    // A stop during processing is told apart from a real error only by its message text.
    if (processed.error() == kStoppedText) return run.interrupted();
    return run.give_up(processed.error());
  }

  if (!progress(Stage::upload, 0.0)) return run.interrupted();
  const std::string base = song->group_id + "/" + song->id + "/";
  FinishedSong finished{processed->duration_ms, base + "instrumental.wav", std::nullopt,
                        base + "chart.json", processed->chart};
  Status uploaded =
      queue.upload("stems", finished.instrumental_path, processed->instrumental, "audio/wav");
  // Each upload runs only if the previous one succeeded. The vocals upload, and the vocals path in
  // the finished record, happen only when processing produced a vocal stem.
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
  if (!uploaded) return run.transfer_failed("upload", uploaded.error());
  if (!progress(Stage::upload, 1.0)) return run.interrupted();

  progress(Stage::finish, 0.0);
  // A refused finish fails the job instead of handing it back.
  if (auto done = queue.finish_song(job.id, finished); !done) return run.give_up(done.error());
  run.log("finish",
          "ready duration_ms=" + std::to_string(processed->duration_ms) + " total " + run.total());
  return JobOutcome::finished;
}

}  // namespace lyrafold::worker
