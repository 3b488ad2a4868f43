// What scoring takes adds to a run. Prints numbers; asserts nothing.
//   bench_score [SCRATCH]   a six-minute song, 200 lines: the after-the-loop work (conversion from
//                           44.1 kHz, alignment, cutting and saving) without and with the scores;
//                           the CPU time scoring adds; one thread scoring the lines against the
//                           guide and against a chart's pitch alone (no vocal guide);
//                           then the 200 take files scored by this code and by aubio's
//                           command-line tools (aubiopitch and aubioonset on each take, and once
//                           on the guide), when they are installed.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio/analysis_signal.h"
#include "audio/correlation.h"
#include "audio/run_mode.h"
#include "audio/song_analysis.h"
#include "audio/take_cutting.h"
#include "audio/take_score.h"
#include "audio_clock/align.h"
#include "audio_codec/resample.h"
#include "audio_codec/take_wav.h"
#include "sung_signal.h"
#include "support/folders.h"

namespace {

using namespace lyrafold;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 360;
constexpr std::uint32_t kInputRate = 44100;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Song {
  std::vector<float> guide;  // 48 kHz
  std::vector<float> band;
  std::vector<float> recording;  // what the microphone heard, at the input rate
  std::vector<float> heard;      // the same at 48 kHz
};

Song make_song() {
  Song song{test::sung_voice(kSeconds), test::instrumental(kSeconds), {}, {}};
  std::vector<float> heard = test::sung_voice(kSeconds, 15, 0.02);  // a little sharp and late
  for (std::size_t i = 0; i < heard.size(); ++i) heard[i] += 0.03f * song.band[i];
  auto at_input = resample_channels(ChannelData{heard}, kEngineRate, kInputRate);
  song.recording = std::move((*at_input)[0]);
  song.heard = std::move(heard);
  return song;
}

Request two_hundred_lines() {
  Request r;
  r.mode = "record";
  r.start_ms = 0;
  r.end_ms = kSeconds * 1000 - 1000;
  r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
  for (int i = 0; i < 200; ++i)
    r.lines.push_back({std::to_string(i), 1000.0 + i * 1700.0, 1000.0 + i * 1700.0 + 1500.0});
  return r;
}

double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Conversion, alignment and cutting as the engine does them after the loop; seconds taken, and
// the CPU seconds of every thread in `cpu` (less swayed by other work on a busy machine).
double after_loop(const Song& song, const Request& r, const Folders& folders,
                  const TakeScorer& scorer, std::vector<Take>& takes, double& cpu) {
  TimestampTable input, output;
  const auto frames = song.recording.size();
  for (std::size_t f = 0; f < frames; f += 441)
    input.push_back({static_cast<double>(f), 0.003 + static_cast<double>(f) / kInputRate});
  const auto output_frames = static_cast<std::size_t>(kSeconds * kEngineRate) + 48000;
  for (std::size_t f = 0; f < output_frames; f += 480)
    output.push_back({static_cast<double>(f), static_cast<double>(f) / kEngineRate});
  const auto t0 = Clock::now();
  const double cpu0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  auto converted = resample_channels(ChannelData{song.recording}, kInputRate, kEngineRate);
  auto aligned = align_recording(std::move((*converted)[0]), kInputRate, input, kEngineRate, output,
                                 range_samples((r.end_ms - r.start_ms) / 1000));
  if (!aligned) {
    std::cerr << aligned.error() << '\n';
    std::exit(1);
  }
  auto cut = cut_takes(r, *aligned, folders, &std::chrono::system_clock::now, scorer);
  const double taken = seconds_since(t0);
  cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  if (!cut) {
    std::cerr << cut.error() << '\n';
    std::exit(1);
  }
  takes = std::move(*cut);
  return taken;
}

// One thread scoring each line's piece of what was heard: against the guide (and the run's
// analysis), then against a chart's pitch alone, as for a song without a vocal guide.
void guide_against_chart(const Song& song, const Request& r, const ScoreSignals& with_guide) {
  const std::vector<float> guide = to_analysis_rate(song.guide);
  CorrelatorSet transforms;
  const PitchTrack chart{10.0, pitch_frames(guide, -static_cast<std::int64_t>(kPitchFrame / 2), 80,
                                            guide.size() / 80, transforms)};
  const ScoreSignals chart_only{{}, {}, &chart};
  for (const ScoreSignals* signals : {&with_guide, &chart_only}) {
    double timing = 0, in_tune = 0;
    int timed = 0;
    const auto t = Clock::now();
    for (const Line& line : r.lines) {
      const CutRange cut = cut_range(line, 0, 0);
      const auto piece = std::span(song.heard).subspan(cut.begin, cut.end - cut.begin);
      const TakeScore score =
          score_take(piece, static_cast<std::int64_t>(cut.begin), *signals, transforms);
      in_tune += score.in_tune_percent;
      if (score.timing_ms) {
        timing += *score.timing_ms;
        ++timed;
      }
    }
    const double taken = seconds_since(t);
    std::printf(
        "%s: %.2f ms a take (one thread) | mean in tune %.1f %% | timing in %d of %zu, "
        "mean %.1f ms\n",
        signals == &with_guide ? "against the guide" : "against the chart's pitch only",
        taken * 1000 / static_cast<double>(r.lines.size()),
        in_tune / static_cast<double>(r.lines.size()), timed, r.lines.size(),
        timed > 0 ? timing / timed : 0.0);
  }
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / "lyrafold-score-bench";
  std::filesystem::remove_all(scratch);
  const Song song = make_song();
  const Request r = two_hundred_lines();
  const Folders plain_folders{scratch / "plain", std::nullopt};
  const Folders scored_folders{scratch / "scored", std::nullopt};

  // The song's analysis signals and what scoring reads of them are made on a side thread while
  // the run plays.
  const auto t_signals = Clock::now();
  const std::vector<float> guide = to_analysis_rate(song.guide);
  const std::vector<float> band = to_analysis_rate(song.band);
  const double signals = seconds_since(t_signals);
  const auto t_analysis = Clock::now();
  CorrelatorSet analysis_transforms;
  const SongAnalysis analysis = analyse_song(
      guide, band, -4000, static_cast<std::int64_t>(guide.size()) + 4000, analysis_transforms);
  const double analysing = seconds_since(t_analysis);
  const ScoreSignals signals_in{guide, band, nullptr, &analysis};
  std::atomic<double> scoring = 0;      // summed over the scoring threads
  std::atomic<double> scoring_cpu = 0;  // their CPU time
  CorrelatorSets transforms;
  const TakeScorer scorer = [&](const Take& take, std::span<const float> samples) {
    const auto t = Clock::now();
    const double cpu0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    auto score = transforms.with([&](CorrelatorSet& set) {
      return score_take(samples, take.song_start_sample, signals_in, set);
    });
    scoring_cpu.fetch_add(cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0);
    scoring.fetch_add(seconds_since(t));
    return std::optional(score);
  };

  // Best of three each, alternating, so a busy moment does not fall on one side only.
  std::vector<Take> takes;
  double plain = 1e9, scored = 1e9, busy = 0;
  double plain_cpu = 1e9, least_scoring_cpu = 1e9, cpu = 0;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove_all(scratch / "plain");
    std::filesystem::remove_all(scratch / "scored");
    plain = std::min(plain, after_loop(song, r, plain_folders, {}, takes, cpu));
    plain_cpu = std::min(plain_cpu, cpu);
    scoring = 0;
    scoring_cpu = 0;
    const double with = after_loop(song, r, scored_folders, scorer, takes, cpu);
    least_scoring_cpu = std::min<double>(least_scoring_cpu, scoring_cpu);
    if (with < scored) {
      scored = with;
      busy = scoring;
    }
  }
  std::printf(
      "after the loop (6 min at 44.1 kHz, 200 lines, best of 3): %.3f s without scores, %.3f s "
      "with | added %.3f s = %.1f %% (goal <= 10 %%) | scoring threads busy %.3f s (%.2f ms a "
      "take) | song signals "
      "%.3f s + song analysis %.3f s (side thread, during the run) | load %s\n",
      plain, scored, scored - plain, 100.0 * (scored - plain) / plain, busy,
      busy * 1000 / static_cast<double>(r.lines.size()), signals, analysing, load().c_str());
  std::printf(
      "CPU time, best of 3: after the loop without scores %.3f s (all threads) | scoring %.3f s "
      "(%.2f ms a take) = %.1f %% added\n",
      plain_cpu, least_scoring_cpu, least_scoring_cpu * 1000 / static_cast<double>(r.lines.size()),
      100.0 * least_scoring_cpu / plain_cpu);
  double in_tune = 0, timing = 0;
  for (const Take& t : takes) {
    in_tune += t.score->in_tune_percent;
    timing += t.score->timing_ms.value_or(0);
  }
  std::printf("takes sung 15 cents sharp, 20 ms late: mean in tune %.1f %%, mean timing %.1f ms\n",
              in_tune / 200, timing / 200);
  guide_against_chart(song, r, signals_in);

  if (!have("aubiopitch") || !have("aubioonset")) {
    std::printf("aubio command-line tools not installed (Debian package aubio-tools)\n");
    return 0;
  }
  const std::filesystem::path guide_file = scratch / "guide.wav";
  (void)write_take_wav(guide_file, song.guide);
  const std::filesystem::path audio = audio_directory(scored_folders).value();
  const auto t_aubio = Clock::now();
  const std::string quiet = " >/dev/null 2>&1";
  for (const char* tool : {"aubiopitch", "aubioonset"})
    (void)std::system((std::string(tool) + " -i " + guide_file.string() + quiet).c_str());
  for (const Take& t : takes) {
    const std::string file = (audio / (t.id + ".wav")).string();
    for (const char* tool : {"aubiopitch", "aubioonset"})
      (void)std::system((std::string(tool) + " -i " + file + quiet).c_str());
  }
  const double aubio = seconds_since(t_aubio);
  std::printf(
      "the 200 take files: this code %.3f s of thread time (in process, files in memory) | aubio "
      "tools %.3f s (pitch and onsets only, no comparison) | ratio %.2f\n",
      busy, aubio, aubio / busy);
  std::filesystem::remove_all(scratch);
  return 0;
}
