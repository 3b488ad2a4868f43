// Mix time, peak memory and loudness of a six-minute song with 8 singers and 200 takes.
// Each mix runs in a child process so its peak memory is its own. The references in the same
// run: decoding every input alone, and the mix with pitch correction on one thread (takes one
// after the other) beside the same mix on every core; both must give the same WAV.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_codec/decode.h"
#include "audio_codec/take_wav.h"
#include "mixing/mix_session.h"
#include "mixing/mix_wav.h"

namespace fs = std::filesystem;
using namespace lyrafold;
using namespace lyrafold::mixing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSongSeconds = 360;
constexpr int kSingers = 8, kTakes = 200;
constexpr std::size_t kRate = 48000;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The machine is shared: CPU time says what the mix costs, wall time what it took here.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Mark {
  Clock::time_point wall;
  double cpu;
};
Mark now() { return {Clock::now(), cpu_seconds()}; }

// A band-like backing and a sung line with breaths of room noise around it.
void write_song(const fs::path& dir, MixInputs& in) {
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0, 1);
  const auto n = std::size_t(kSongSeconds * kRate);
  {
    ChannelData inst(2, std::vector<float>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      const double bass =
          std::sin(2 * std::numbers::pi * (55 + 10 * std::floor(std::fmod(t, 8) / 2)) * t);
      const double beat = std::exp(-8 * std::fmod(t, 0.5));
      inst[0][i] = float(0.25 * bass + 0.2 * beat * noise(rng) * 0.3);
      inst[1][i] = float(0.25 * bass + 0.2 * beat * noise(rng) * 0.3);
    }
    if (!write_mix_wav(dir / "instrumental.wav", inst)) std::abort();
  }
  const double line = kSongSeconds / kTakes;  // 1.8 s per line
  in.reference.hop_ms = 10;
  in.reference.f0_hz.assign(std::size_t(kSongSeconds * 100), 0.0f);
  for (int k = 0; k < kTakes; ++k) {
    const double f0 = 196 * std::pow(2.0, (k % 7) / 12.0);
    const double start = k * line, sung = 1.5;
    for (std::size_t h = std::size_t(start * 100); h < std::size_t((start + sung) * 100); ++h) {
      in.reference.f0_hz[h] = float(f0);
    }
    // As the app cuts it: 250 ms before the line, 300 ms after.
    const auto take_len = std::size_t((0.25 + sung + 0.3) * kRate);
    const double detune = std::pow(2.0, (k % 5 - 2) * 12 / 1200.0);
    std::vector<float> take(take_len);
    for (std::size_t i = 0; i < take_len; ++i) {
      const double t = double(i) / kRate - 0.25;
      double v = 0;
      if (t >= 0 && t < sung) {
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * std::numbers::pi * f0 * detune * h * t) / h;
        v *= 0.3 * std::min({1.0, t / 0.03, (sung - t) / 0.05});
      }
      take[i] = float(v + 0.003 * noise(rng));
    }
    MixTake mt;
    mt.id = "take" + std::to_string(k);
    mt.path = dir / (mt.id + ".wav");
    mt.start_sample = std::int64_t((start - 0.25) * kRate);
    // Each singer holds 25 lines in a row, so neighbouring takes of one part overlap.
    mt.part = "P" + std::to_string(1 + k / (kTakes / kSingers));
    mt.line_id = "l" + std::to_string(k);
    if (!write_take_wav(mt.path, take)) std::abort();
    in.takes.push_back(mt);
  }
  in.instrumental = dir / "instrumental.wav";
  in.title = "Benchmark";
  in.artist = "Lyrafold";
}

struct Figures {
  double wall = 0, cpu = 0;
};

Figures decode_everything(const MixInputs& in) {
  const Mark t0 = now();
  (void)decode_audio_file(in.instrumental);
  for (const auto& t : in.takes) (void)decode_audio_file(t.path);
  return {seconds_since(t0.wall), cpu_seconds() - t0.cpu};
}

// The machine is shared: its load says how far wall times can be trusted.
std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five;
  f >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

std::vector<char> bytes_of(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

const char* stage_name(MixStage s) {
  switch (s) {
    case MixStage::instrumental:
      return "instrumental";
    case MixStage::voices:
      return "voices (200 takes)";
    case MixStage::colour:
      return "colour + balance";
    case MixStage::loudness:
      return "loudness";
    case MixStage::files:
      return "WAV + MP3";
  }
  return "?";
}

// In the child: the mix, its stages and figures on standard output; wall and CPU seconds into
// `report` for the parent's summary.
int run_mix(MixInputs in, const MixParams& params, const char* label, double reference,
            int report) {
  // A stage runs from the last report of the stage before it to its own last report.
  std::map<MixStage, std::pair<Mark, Mark>> stages;
  const Mark t0 = now();
  Mark last = t0;
  const auto out = mix_session(in, params, [&](const MixProgress& p) {
    stages.try_emplace(p.stage, last, last).first->second.second = last = now();
  });
  const double total = seconds_since(t0.wall), total_cpu = cpu_seconds() - t0.cpu;
  if (!out) {
    std::printf("%s: failed: %s\n", label, out.error().c_str());
    return 1;
  }
  std::printf("\n%s\n", label);
  for (const auto& [stage, span] : stages) {
    std::printf("  %-22s %7.2f s wall %6.2f s CPU\n", stage_name(stage),
                std::chrono::duration<double>(span.second.wall - span.first.wall).count(),
                span.second.cpu - span.first.cpu);
  }
  std::printf("  %-22s %7.2f s wall %6.2f s CPU\n", "total", total, total_cpu);
  std::printf(
      "  CPU time = %.3f of the song's %.0f s (goal with pitch correction off: under 20 s), "
      "%.1f× decoding the inputs alone (%.2f s CPU)\n",
      total_cpu / kSongSeconds, kSongSeconds, total_cpu / reference, reference);
  std::printf("  loudness %.2f LUFS (target −14), true peak %.2f dBTP (ceiling −1)\n",
              out->integrated_lufs, out->true_peak_dbtp);
  std::printf("  WAV %.1f MB, MP3 %.1f MB (limit 220 MB)\n", double(out->wav_bytes) / 1e6,
              double(out->mp3_bytes) / 1e6);
  std::fflush(stdout);
  const Figures figures{total, total_cpu};
  return write(report, &figures, sizeof figures) == sizeof figures ? 0 : 1;
}

Figures in_child(const MixInputs& in, const MixParams& params, const char* label,
                 double reference) {
  std::fflush(stdout);  // or the child prints what is still buffered once more
  int report[2];
  if (pipe(report) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    _exit(run_mix(in, params, label, reference, report[1]));
  }
  close(report[1]);
  Figures figures;
  if (read(report[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(report[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::printf("  peak memory %.0f MB (goal: under 600 MB)\n", double(usage.ru_maxrss) / 1024);
  return figures;
}

// "cores": CPU ÷ wall, what the run got of the machine; under 2 on two cores means it waited
// for a core (others' work), and its wall time says more about the load than about the mix.
void print_row(const char* what, const Figures& f, const Figures& decoding) {
  std::printf("  %-34s %7.2f s %7.2f s %6.2f %9.1f× %7.1f×\n", what, f.wall, f.cpu, f.cpu / f.wall,
              f.wall / decoding.wall, f.cpu / decoding.cpu);
}

}  // namespace

int main() {
  silence_decoder_log();
  const std::string load_before = load_average();
  const fs::path dir = fs::temp_directory_path() / ("mix-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  MixInputs in;
  std::printf("writing a %.0f s song with %d singers and %d takes …\n", kSongSeconds, kSingers,
              kTakes);
  write_song(dir, in);
  const Figures decoding = decode_everything(in);
  const MixParams off{.preset = Preset::party};
  const MixParams on{.preset = Preset::party, .pitch_correction = true, .strength = 1.0};
  MixParams on_one = on;
  on_one.threads = 1;

  in.output_dir = dir / "off";
  const Figures f_off = in_child(in, off, "party, pitch correction off", decoding.cpu);
  in.output_dir = dir / "one";
  const Figures f_one =
      in_child(in, on_one, "party, pitch correction on (strength 1), one thread", decoding.cpu);
  in.output_dir = dir / "all";
  const Figures f_all =
      in_child(in, on, "party, pitch correction on (strength 1), every core", decoding.cpu);
  const bool same = bytes_of(dir / "one" / "mix.wav") == bytes_of(dir / "all" / "mix.wav");

  std::printf("\nsummary: %u cores; load before %s, after %s\n",
              std::thread::hardware_concurrency(), load_before.c_str(), load_average().c_str());
  std::printf("  %-34s %9s %9s %6s %10s %8s\n", "", "wall", "CPU", "cores", "wall ÷ ref",
              "CPU ÷ ref");
  print_row("decoding every input (reference)", decoding, decoding);
  print_row("pitch correction off", f_off, decoding);
  print_row("pitch correction on, one thread", f_one, decoding);
  print_row("pitch correction on, every core", f_all, decoding);
  std::printf("  every core ÷ one thread: wall %.2f×, CPU %.2f×; same WAV: %s\n",
              f_all.wall / f_one.wall, f_all.cpu / f_one.cpu, same ? "yes" : "NO");
  std::printf("  goal: pitch correction on under 30 s wall on an idle 2-core machine: %.1f s\n",
              f_all.wall);
  fs::remove_all(dir);
}
