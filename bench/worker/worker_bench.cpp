// Processing of a six-minute stereo song (made here: a sung melody in the centre over a wide
// instrumental, 44.1 kHz 16-bit WAV): wall time per step and in total as a share of the song's
// length, processor time and peak memory of the processing alone (a child process), and the
// separation's signal-to-distortion beside plain mid/side on the same material.
//   build/bench/worker/worker_bench [SECONDS]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio_codec/resample.h"
#include "test_material.h"
#include "worker/centre_extractor.h"
#include "worker/song_pipeline.h"

// Passed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace {

using namespace lyrafold;
using namespace lyrafold::worker;
using Clock = std::chrono::steady_clock;

// The test melody again and again, one phrase pattern every 13 seconds.
std::vector<testing::Note> long_melody(double seconds) {
  // Repeats only while a whole 13 s pattern fits: for 360 s the offsets run 0, 13, … 338 (27
  // repeats), and the last 9 s have no notes.
  std::vector<testing::Note> notes;
  for (double offset = 0; offset + 13 <= seconds; offset += 13)
    for (testing::Note n : testing::test_melody())
      notes.push_back({n.start_s + offset, n.end_s + offset, n.midi});
  return notes;
}

// The process's peak resident memory so far (VmHWM), in MB.
double peak_mb() {
  // std::atof reads the number after "VmHWM:" and stops at " kB"; dividing by 1024 gives MB.
  // Returns 0 if the line is absent.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

// Runs in the spawned child. took and peak are indexed by the Stage value and sized Stage::finish
// + 1, so every stage up to finish has a slot.
int process(const std::filesystem::path& file, double seconds) {
  const auto out = file.parent_path() / "out";
  std::filesystem::create_directories(out);
  std::vector<double> took(static_cast<std::size_t>(Stage::finish) + 1);
  std::vector<double> peak(took.size());
  Clock::time_point started, begun = Clock::now();
  // A report of 0 marks a stage's start, and a report of 1 stores its duration and the peak memory
  // so far. started is shared by all stages, so a stage that reports 1 without a 0 is timed from
  // the previous stage's start.
  auto song = process_song(file, {"Bench", ""}, out, CentreExtractor(), [&](Stage s, double f) {
    if (f <= 0.0) started = Clock::now();
    if (f >= 1.0) {
      took[static_cast<std::size_t>(s)] =
          std::chrono::duration<double>(Clock::now() - started).count();
      peak[static_cast<std::size_t>(s)] = peak_mb();
    }
    return true;
  });
  // The total also includes any time between stages, so it can exceed the sum of the rows.
  const double total = std::chrono::duration<double>(Clock::now() - begun).count();
  if (!song) {
    std::cerr << song.error() << '\n';
    return 1;
  }
  // Six stages are printed; the finish slot is filled but not shown.
  for (Stage s : {Stage::decode, Stage::tempo_key, Stage::separate, Stage::waveform, Stage::pitch,
                  Stage::chart}) {
    const double t = took[static_cast<std::size_t>(s)];
    // The share is time over song length: 3.6 s of a 360 s song prints 1.00 %.
    std::printf("  %-10s %7.3f s  %6.2f %% of the song, peak so far %6.1f MB\n",
                std::string(stage_info(s).name).c_str(), t, 100.0 * t / seconds,
                peak[static_cast<std::size_t>(s)]);
  }
  std::printf("  %-10s %7.3f s  %6.2f %% of the song (goal: under 10 s)\n", "total", total,
              100.0 * total / seconds);
  // Read at the end, this is the child's whole peak, not one stage's.
  std::printf("  peak memory %.1f MB (goal: under 400 MB)\n", peak_mb());
  std::printf("  lines %zu, key %s, bpm %s\n", song->chart["lines"].size(),
              song->chart["song"]["key"].get<std::string>().c_str(),
              song->chart["song"]["bpm"].dump().c_str());
  return 0;
}

void separation_quality(const std::vector<float>& voice, const ChannelData& instrumental,
                        ChannelData mix) {
  // The mid/side baseline is computed before mix is moved into separate.
  const Stems baseline = mid_side_split(mix);
  auto stems = CentreExtractor().separate(std::move(mix), nullptr);
  // If separation fails, no SDR line is printed.
  if (!stems) return;
  auto both = [&](const ChannelData& estimate) {
    // The instrumental SDR is the mean over both channels, while the vocal SDR compares channel 0
    // alone.
    return (testing::sdr_db(instrumental[0], estimate[0]) +
            testing::sdr_db(instrumental[1], estimate[1])) /
           2;
  };
  std::printf(
      "separation SDR: vocals %.2f dB (mid/side %.2f dB), instrumental %.2f dB "
      "(mid/side %.2f dB)\n",
      testing::sdr_db(voice, stems->vocals[0]), testing::sdr_db(voice, baseline.vocals[0]),
      both(stems->instrumental), both(baseline.instrumental));
}

}  // namespace

int main(int argc, char** argv) {
  // The child's entry point, with the form "--process FILE SECONDS", as built in args below.
  if (argc == 4 && std::string(argv[1]) == "--process") return process(argv[2], std::atof(argv[3]));
  const double seconds = argc > 1 ? std::atof(argv[1]) : 360.0;
  // The process id in the name gives each run its own directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("worker-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "song.wav";
  {
    const std::vector<float> voice = testing::sung_voice(long_melody(seconds), seconds);
    const ChannelData instrumental = testing::wide_instrumental(seconds);
    ChannelData mix = testing::centred_mix(voice, instrumental);
    // The generated channels are at 48 kHz and are resampled to 44.1 kHz before being written.
    testing::write_pcm16_wav(file, 44100, *resample_channels(mix, 48000, 44100));
    std::printf("song: %.0f s stereo, 44.1 kHz 16-bit WAV, %ju bytes\n", seconds,
                static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
    separation_quality(voice, instrumental, std::move(mix));
  }

  // The processing alone in a child, so its peak memory is its own.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string seconds_text = std::to_string(seconds);
  // posix_spawn takes char*, hence the casts. self, file and seconds_text outlive the call, so the
  // pointers stay valid.
  std::vector<char*> args = {const_cast<char*>(self.c_str()), const_cast<char*>("--process"),
                             const_cast<char*>(file.c_str()),
                             const_cast<char*>(seconds_text.c_str()), nullptr};
  std::printf("processing (one thread):\n");
  // Flushing before the spawn makes this header appear before the child's output.
  std::fflush(stdout);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  // wait4 returns the child's resource use; user plus system time is the processing's CPU time.
  wait4(child, &status, 0, &usage);
  const auto cpu = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  const double cpu_seconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
  // 3 s of CPU on a 360 s song prints 0.83 %.
  std::printf(
      "  processor time %.3f s, %.2f %% of the song (the wall times above include waiting "
      "for a core on a shared machine)\n",
      cpu_seconds, 100.0 * cpu_seconds / seconds);

  std::filesystem::remove_all(dir);
  // The child's exit code is passed on; if the child did not exit normally, the result is 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
