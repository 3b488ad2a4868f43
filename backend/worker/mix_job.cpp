/*
 * Runs one claimed mix job through a JobRun that logs, reports percent and ends the job. It reads
 * the session, song, chart, takes and players, freezes the takes, then downloads the instrumental,
 * the guide when asked and each take before mixing, uploading WAV and MP3 and finishing. Refused
 * reads and bad data give up, transfer errors go to `transfer_failed`, and a progress report that
 * returns false ends the job through `interrupted`.
 */
#include "worker/mix_job.h"

#include <filesystem>
#include <system_error>

#include "mixing/mix_job_params.h"
#include "mixing/mix_messages.h"
#include "mixing/mix_session.h"
#include "worker/mix_inputs.h"

namespace lyrafold::worker {

namespace {

// The job's percent: downloads, the mix itself, uploads, finish.
constexpr int kMixFrom = 10;
// Bands: downloads 0–10, the mix 10–90, uploads 90–98, and finish from 98.
constexpr int kMixTo = 90;
constexpr int kUploadTo = 98;

// Log name of a library mix stage; a value outside the switch logs as "mix".
std::string_view stage_name(mixing::MixStage stage) {
  switch (stage) {
    case mixing::MixStage::instrumental:
      return "instrumental";
    case mixing::MixStage::voices:
      return "voices";
    case mixing::MixStage::colour:
      return "colour";
    case mixing::MixStage::loudness:
      return "loudness";
    case mixing::MixStage::files:
      return "files";
  }
  return "mix";
}

}  // namespace

JobOutcome run_mix_job(const WorkerSettings& settings, QueueClient& queue, const ClaimedJob& job,
                       JobLog& log, const std::atomic<bool>& stopping) {
  JobRun run(settings, queue, job, log, stopping);
  run.log("claim", "session=" + job.session_id + " attempt=" + std::to_string(job.attempts));
  // Too many attempts give up with the fixed text before anything is read.
  if (job.attempts > kMaxAttempts) return run.give_up(std::string(kMixCrashedText));
  auto params = mixing::mix_params_from_job(job.params);
  if (!params) return run.give_up(params.error());

  // What to mix, read with the service role. A read the backend refuses fails the mix at once
  // (the host can retry it); file transfers below are left to the lease like a song's.
  run.progress("download", 0.0, 0);
  auto session = queue.session(job.session_id);
  if (!session) return run.give_up(session.error());
  auto song = queue.song(session->song_id);
  if (!song) return run.give_up(song.error());
  auto chart = queue.session_chart(session->id);
  if (!chart) return run.give_up(chart.error());
  // A chart without `referencePitch` gives an empty reference, not an error.
  auto reference = mixing::reference_pitch_from_chart(*chart);
  if (!reference) return run.give_up(reference.error());
  auto takes = queue.session_takes(session->id);
  if (!takes) return run.give_up(takes.error());
  auto players = queue.session_players(session->id);
  if (!players) return run.give_up(players.error());
  const std::filesystem::path take_folder = run.folder() / "takes";
  std::error_code made;
  std::filesystem::create_directories(take_folder, made);  // a failure shows at the download
  // Takes the raw job params, not the parsed settings, because the take id list is read from
  // there.
  auto frozen = frozen_takes({job.params, *chart, *takes, *players}, take_folder);
  if (!frozen) return run.give_up(frozen.error());

  mixing::MixInputs inputs;
  inputs.reference = std::move(reference).value();
  inputs.title = session->title;
  inputs.artist = session->artist;
  inputs.output_dir = run.folder() / "mix";
  // Counts the instrumental, one guide slot and every take. The guide slot counts even when no
  // guide is fetched, because `downloaded` runs after the guide step either way. With 3 takes
  // there are 5 files: the instrumental gives 1/5 = 0.2, which is 2 %, and the last take gives
  // 5/5, which is kMixFrom = 10 %.
  const std::size_t files = frozen->size() + 2;
  std::size_t fetched = 0;
  auto downloaded = [&] {
    const double fraction = double(++fetched) / double(files);
    return run.progress("download", fraction, static_cast<int>(fraction * kMixFrom));
  };

  // An empty stem path gives up before any transfer, with the same sentence as a missing stored
  // file.
  if (song->instrumental_path.empty()) return run.give_up(mixing::kInstrumentalMissing);
  inputs.instrumental = run.folder() / "instrumental.wav";
  auto instrumental = queue.fetch("stems", song->instrumental_path, inputs.instrumental);
  // A failed transfer goes to `transfer_failed`, while an object reported missing gives up for
  // good.
  if (!instrumental) return run.transfer_failed("download", instrumental.error());
  if (*instrumental == Fetched::missing) return run.give_up(mixing::kInstrumentalMissing);
  if (!downloaded()) return run.interrupted();

  // A song without a separated voice mixes without the guide; a vocal stem that should be there
  // and is not fails the mix with the library's sentence, like a missing instrumental.
  if (params->guide && song->vocals_path.empty()) {
    run.log("download", "no vocal stem: the guide is left out");
  } else if (params->guide) {
    inputs.vocals = run.folder() / "vocals.wav";
    auto guide = queue.fetch("stems", song->vocals_path, *inputs.vocals);
    if (!guide) return run.transfer_failed("download", guide.error());
    if (*guide == Fetched::missing) return run.give_up(mixing::kGuideUnavailable);
  }
  // Runs even without a guide, so the count still reaches `files`.
  if (!downloaded()) return run.interrupted();

  for (FrozenTake& take : *frozen) {
    // An empty storage path means the take's row was gone. The job fails with that take's
    // sentence, even though earlier takes are already downloaded.
    if (take.storage_path.empty()) return run.give_up(mixing::missing_take_message(take.take));
    auto got = queue.fetch("takes", take.storage_path, take.take.path);
    if (!got) return run.transfer_failed("download", got.error());
    if (*got == Fetched::missing) return run.give_up(mixing::missing_take_message(take.take));
    if (!downloaded()) return run.interrupted();
    // The take is moved out after its download; `frozen` is not read again.
    inputs.takes.push_back(std::move(take.take));
  }

  // The mix cannot stop half-way; a stop hands the job back right after it.
  auto mixed = mixing::mix_session(inputs, *params, [&](const mixing::MixProgress& p) {
    // Integer mapping of the library's percent into 10–90: 50 gives 10 + 50 × 80 / 100 = 50.
    run.progress(stage_name(p.stage), p.fraction, kMixFrom + p.percent * (kMixTo - kMixFrom) / 100);
  });
  if (!mixed) return run.give_up(mixed.error());

  if (!run.progress("upload", 0.0, kMixTo)) return run.interrupted();
  // Files go under group/session, e.g. `g/s/mix.wav` and `g/s/mix.mp3` in the "mixes" bucket.
  const std::string base = session->group_id + "/" + session->id + "/";
  const FinishedMix finished{mixed->duration_ms, base + "mix.wav", base + "mix.mp3"};
  Status uploaded = queue.upload("mixes", finished.wav_path, mixed->wav_path, "audio/wav");
  // The MP3 is sent only after the WAV succeeded, so one check covers both.
  if (uploaded) uploaded = queue.upload("mixes", finished.mp3_path, mixed->mp3_path, "audio/mpeg");
  if (!uploaded) return run.transfer_failed("upload", uploaded.error());
  if (!run.progress("upload", 1.0, kUploadTo)) return run.interrupted();

  run.progress("finish", 0.0, kUploadTo);
  // A refused finish gives up, after both files were already uploaded.
  if (auto done = queue.finish_mix(job.id, finished); !done) return run.give_up(done.error());
  run.log("finish", "done duration_ms=" + std::to_string(mixed->duration_ms) +
                        " lufs=" + std::to_string(mixed->integrated_lufs) +
                        " dbtp=" + std::to_string(mixed->true_peak_dbtp) + " total " + run.total());
  return JobOutcome::finished;
}

}  // namespace lyrafold::worker
