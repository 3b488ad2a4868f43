// The real hosts on a sound server's loopback (PULSE_SERVER, e.g. scripts/pulse-fixture.sh).
// Prints figures; asserts nothing.
//   bench_hosts instants [SECONDS]   per host, the instants as the device gives them (latest
//                                    report) beside the hosts' fitted line: jitter against the
//                                    frame count, first-second error, residual of a loopback
//                                    aligned by the instants alone
//   bench_hosts calibrate [RUNS]     per host, the spread of RUNS calibrations in samples and the
//                                    difference between the hosts
//   bench_hosts cpu [SECONDS]        CPU of a record run (callbacks, host threads, run thread)
//                                    as a share of one core, per host

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/choose_host.h"
#include "audio/devices.h"
#include "audio/instant_line.h"
#include "audio/run_audio.h"
#include "audio_clock/align.h"
#include "audio_codec/resample.h"
#include "audio_codec/take_wav.h"

namespace {

using namespace lyrafold;

constexpr double kEngine = 48000;
const char* const kHosts[] = {"pulse", "portaudio"};

HostKind kind_of(const std::string& name) {
  return name == "pulse" ? HostKind::pulse : HostKind::portaudio;
}

// Band-limited, without repeats: a shift of one sample changes it everywhere.
double signal_at(double t) {
  const double f[] = {211.0, 523.3, 1171.7, 2293.1, 3607.9};
  double v = 0;
  for (int k = 0; k < 5; ++k)
    v += std::sin(2 * M_PI * f[k] * t + 0.7 * k + 0.3 * std::sin(0.9 * t * (k + 1)));
  return 0.15 * v;
}

double seconds_of(StreamInstant i) { return static_cast<double>(i.seconds) + i.nanoseconds * 1e-9; }

struct Stamp {
  double frame;
  double instant;
};

// Preallocated logs: the callbacks never allocate.
struct Log {
  std::vector<Stamp> stamps = std::vector<Stamp>(1 << 16);
  std::atomic<std::size_t> count{0};
  std::atomic<bool> failed{false};
  void add(double frame, double instant) {
    const std::size_t n = count.load(std::memory_order_relaxed);
    if (n < stamps.size()) {
      stamps[n] = {frame, instant};
      count.store(n + 1, std::memory_order_release);
    }
  }
  std::vector<Stamp> taken() const {
    return {stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(count.load())};
  }
};

bool index_channel = false;

class Player final : public OutputHandler {
 public:
  Player(Log& log, double rate, std::uint16_t channels)
      : log_(log), rate_(rate), channels_(channels) {}
  void render(OutputSamples samples, StreamInstant, StreamInstant playback) noexcept override {
    auto* out = std::get_if<std::span<float>>(&samples);
    if (!out) return;
    log_.add(frames_, seconds_of(playback));
    const std::size_t frames = out->size() / channels_;
    for (std::size_t k = 0; k < frames; ++k) {
      const double frame = frames_ + static_cast<double>(k);
      const auto v = static_cast<float>(signal_at(frame / rate_));
      for (std::size_t c = 0; c < channels_; ++c) (*out)[k * channels_ + c] = v;
      // A bit-exact loopback hands back which frame was played: the index in channel 1.
      if (channels_ > 1 && index_channel)
        (*out)[k * channels_ + 1] = static_cast<float>((frame + 1) / 16777216.0);
    }
    frames_ += static_cast<double>(frames);
  }
  void failed() noexcept override { log_.failed = true; }

 private:
  Log& log_;
  double rate_;
  std::size_t channels_;
  double frames_ = 0;
};

class Recorder final : public InputHandler {
 public:
  Recorder(Log& log, std::vector<float>& mono, std::uint16_t channels)
      : log_(log), mono_(mono), channels_(channels) {}
  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    auto* in = std::get_if<std::span<const float>>(&samples);
    if (!in) return;
    log_.add(static_cast<double>(filled_), seconds_of(capture));
    const std::size_t frames = in->size() / channels_;
    for (std::size_t k = 0; k < frames && filled_ < mono_.size(); ++k) {
      if (index_channel && channels_ > 1) {
        mono_[filled_++] = (*in)[k * channels_ + 1];
        continue;
      }
      float sum = 0;
      for (std::size_t c = 0; c < channels_; ++c) sum += (*in)[k * channels_ + c];
      mono_[filled_++] = sum / static_cast<float>(channels_);
    }
  }
  void failed() noexcept override { log_.failed = true; }

 private:
  Log& log_;
  std::vector<float>& mono_;
  std::size_t channels_;
  std::size_t filled_ = 0;
};

struct LineFit {
  double a = 0, b = 0;  // instant = a + b * frame
  double at(double frame) const { return a + b * frame; }
};

LineFit fit(const std::vector<Stamp>& s, double from_s) {
  double n = 0, mx = 0, my = 0;
  for (const Stamp& x : s)
    if (x.instant - s.front().instant >= from_s) n += 1, mx += x.frame, my += x.instant;
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0;
  for (const Stamp& x : s)
    if (x.instant - s.front().instant >= from_s)
      sxx += (x.frame - mx) * (x.frame - mx), sxy += (x.frame - mx) * (x.instant - my);
  const double b = sxy / sxx;
  return {my - b * mx, b};
}

struct Jitter {
  double rms_us = 0, max_us = 0, first_second_us = 0;
};

// Against the stream's own straight line, fitted after its first second.
Jitter jitter(const std::vector<Stamp>& s) {
  Jitter j;
  if (s.size() < 10) return j;
  const LineFit line = fit(s, 1.0);
  double sum = 0, n = 0;
  for (const Stamp& x : s) {
    const double e = std::abs(x.instant - line.at(x.frame)) * 1e6;
    if (x.instant - s.front().instant < 1.0) {
      j.first_second_us = std::max(j.first_second_us, e);
      continue;
    }
    sum += e * e;
    n += 1;
    j.max_us = std::max(j.max_us, e);
  }
  j.rms_us = std::sqrt(sum / n);
  return j;
}

// Shift (in 48 kHz samples, sub-sample) at which `take` from `from` matches the played signal
// `reference` (at 48 kHz, from frame 0).
double best_lag(const std::vector<float>& take, const std::vector<float>& reference,
                std::size_t from, std::size_t count, int reach) {
  std::vector<double> score;
  for (int lag = -reach; lag <= reach; ++lag) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      const auto j = static_cast<std::ptrdiff_t>(i) + lag;
      if (j >= 0 && static_cast<std::size_t>(j) < reference.size())
        sum += static_cast<double>(take[i]) * reference[static_cast<std::size_t>(j)];
    }
    score.push_back(sum);
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < score.size(); ++k)
    if (score[k] > score[best]) best = k;
  double fraction = 0;
  if (best > 0 && best + 1 < score.size()) {
    const double a = score[best - 1], b = score[best], c = score[best + 1];
    if (a - 2 * b + c != 0) fraction = 0.5 * (a - c) / (a - 2 * b + c);
  }
  return static_cast<double>(best) - reach + fraction;
}

struct Streams {
  std::unique_ptr<AudioStream> output, input;
  ~Streams() {
    input.reset();
    output.reset();
  }
};

const char* label_of(InstantTreatment t) {
  return t == InstantTreatment::latest ? "device" : "fitted";
}

int instants(double seconds) {
  std::printf(
      "Instants on the loopback, %.0f s per run (jitter against the stream's own line after its "
      "first second; residual: played signal found in the recording aligned by the instants "
      "alone, per second of the run, 48 kHz samples)\n",
      seconds);
  std::printf("%-10s %-8s %-6s %10s %10s %14s %10s %22s\n", "host", "instants", "stream",
              "rms [us]", "max [us]", "1st s [us]", "gaps", "residual med [min,max]");
  for (const char* name : kHosts) {
    for (const InstantTreatment treatment : {InstantTreatment::latest, InstantTreatment::fitted}) {
      auto chosen = choose_audio_host(kind_of(name), treatment);
      if (!chosen) {
        std::printf("%s: %s\n", name, chosen.error().c_str());
        continue;
      }
      AudioHost& host = *chosen->host;
      const auto out_dev = select_audio_device(host, Direction::output, std::nullopt);
      const auto in_dev = select_audio_device(host, Direction::input, std::nullopt);
      if (!out_dev || !in_dev) return 1;
      const auto out_cfg = host.default_config(*out_dev, Direction::output);
      const auto in_cfg = host.default_config(*in_dev, Direction::input);
      if (!out_cfg || !in_cfg) return 1;
      Log out_log, in_log;
      std::vector<float> mono(static_cast<std::size_t>((seconds + 5) * in_cfg->rate));
      Streams streams;
      auto out = host.build_output_stream(
          *out_dev, *out_cfg, std::make_unique<Player>(out_log, out_cfg->rate, out_cfg->channels));
      auto in = host.build_input_stream(*in_dev, *in_cfg,
                                        std::make_unique<Recorder>(in_log, mono, in_cfg->channels));
      if (!out || !in) return 1;
      streams.output = std::move(*out);
      streams.input = std::move(*in);
      if (!streams.input->start() || !streams.output->start()) return 1;
      // Until both streams hand over buffers, then the run itself.
      for (int i = 0; i < 1000 && (out_log.count == 0 || in_log.count == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      streams.input.reset();
      streams.output.reset();

      const auto o = out_log.taken(), i = in_log.taken();
      if (const char* dump = std::getenv("LF_STAMPS")) {
        FILE* f = std::fopen((std::string(dump) + name + label_of(treatment)).c_str(), "w");
        for (const Stamp& s : o) std::fprintf(f, "o %.0f %.9f\n", s.frame, s.instant);
        for (const Stamp& s : i) std::fprintf(f, "i %.0f %.9f\n", s.frame, s.instant);
        std::fclose(f);
      }
      if (o.size() < 10 || i.size() < 10) {
        std::printf("%s: too few buffers\n", name);
        continue;
      }
      const char* label = label_of(treatment);
      // Alignment as the engine does it, on the run's clock origin.
      const double origin = std::min(o.front().instant, i.front().instant);
      TimestampTable ot, it;
      for (const Stamp& s : o) ot.push_back({s.frame, s.instant - origin});
      for (const Stamp& s : i) it.push_back({s.frame, s.instant - origin});
      auto count_gaps = [](const TimestampTable& t, double rate) {
        int gaps = 0;
        for (std::size_t k = 1; k < t.size(); ++k) {
          const double dt = t[k].time - t[k - 1].time, df = t[k].frame - t[k - 1].frame;
          if (dt <= 0 || df <= 0 || std::abs(dt - df / rate) > 0.01) ++gaps;
        }
        return gaps;
      };
      const int out_gaps = count_gaps(ot, out_cfg->rate), in_gaps = count_gaps(it, in_cfg->rate);
      const Jitter oj = jitter(o), ij = jitter(i);
      mono.resize(static_cast<std::size_t>(i.back().frame));
      ChannelData rec{mono};
      auto at48 = resample_channels(rec, in_cfg->rate, static_cast<std::uint32_t>(kEngine));
      std::string residual = "-";
      const auto range = static_cast<std::size_t>((seconds - 1.5) * kEngine);
      if (at48) {
        auto aligned = align_recording((*at48)[0], in_cfg->rate, it, out_cfg->rate, ot, range);
        if (!aligned) {
          residual = aligned.error();
        } else {
          std::vector<float> reference(range + 1000);
          for (std::size_t k = 0; k < reference.size(); ++k)
            reference[k] = static_cast<float>(signal_at(static_cast<double>(k) / kEngine));
          std::vector<double> lags;
          for (std::size_t from = 0; from + 48000 <= range; from += 48000)
            lags.push_back(best_lag(*aligned, reference, from, 24000, 240));
          std::vector<double> sorted = lags;
          std::sort(sorted.begin(), sorted.end());
          char text[96];
          std::snprintf(text, sizeof text, "%+.2f [%+.2f,%+.2f]", sorted[sorted.size() / 2],
                        sorted.front(), sorted.back());
          residual = text;
        }
      }
      std::printf("%-10s %-8s %-6s %10.1f %10.1f %14.1f %10d\n", name, label, "out", oj.rms_us,
                  oj.max_us, oj.first_second_us, out_gaps);
      std::printf("%-10s %-8s %-6s %10.1f %10.1f %14.1f %10d %22s\n", name, label, "in", ij.rms_us,
                  ij.max_us, ij.first_second_us, in_gaps, residual.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

// The sound server's loopback is bit-exact at 48 kHz: every captured frame tells which played
// frame it holds, so the instants can be checked against the truth, per input buffer.
int truth(int runs) {
  index_channel = true;
  std::printf("Pulse host, captured minus played instant of the same frame, 48 kHz samples\n");
  for (int run = 0; run < runs; ++run) {
    auto chosen =
        choose_audio_host(HostKind::pulse, std::getenv("LF_LATEST") ? InstantTreatment::latest
                                                                    : InstantTreatment::fitted);
    if (!chosen) return 1;
    AudioHost& host = *chosen->host;
    const auto out_dev = select_audio_device(host, Direction::output, std::nullopt);
    const auto in_dev = select_audio_device(host, Direction::input, std::nullopt);
    const auto out_cfg = host.default_config(*out_dev, Direction::output);
    const auto in_cfg = host.default_config(*in_dev, Direction::input);
    Log out_log, in_log;
    std::vector<float> index(static_cast<std::size_t>(12 * in_cfg->rate));
    Streams streams;
    auto out = host.build_output_stream(
        *out_dev, *out_cfg, std::make_unique<Player>(out_log, out_cfg->rate, out_cfg->channels));
    auto in = host.build_input_stream(*in_dev, *in_cfg,
                                      std::make_unique<Recorder>(in_log, index, in_cfg->channels));
    if (!out || !in) return 1;
    streams.output = std::move(*out);
    streams.input = std::move(*in);
    if (!streams.input->start() || !streams.output->start()) return 1;
    for (int i = 0; i < 1000 && (out_log.count == 0 || in_log.count == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(6));
    streams.input.reset();
    streams.output.reset();
    const auto o = out_log.taken(), i = in_log.taken();
    if (const char* dump = std::getenv("LF_STAMPS")) {
      FILE* f = std::fopen((std::string(dump) + std::to_string(run)).c_str(), "w");
      for (const Stamp& s : o) std::fprintf(f, "o %.0f %.9f\n", s.frame, s.instant);
      for (const Stamp& s : i)
        std::fprintf(f, "i %.0f %.9f %.0f\n", s.frame, s.instant,
                     std::round(index[static_cast<std::size_t>(s.frame)] * 16777216.0) - 1);
      std::fclose(f);
    }
    TimestampTable ot;
    for (const Stamp& s : o) ot.push_back({s.frame, s.instant});
    std::vector<double> r;
    std::string trace;
    for (const Stamp& s : i) {
      const double k = std::round(index[static_cast<std::size_t>(s.frame)] * 16777216.0) - 1;
      if (k < 0) continue;
      auto played = interpolate_timestamp(ot, k, TimestampKey::frame);
      if (!played) continue;
      r.push_back((s.instant - *played) * kEngine);
      if (r.size() % 50 == 0) trace += " " + std::to_string(std::lround(r.back() * 10));
    }
    std::vector<double> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) continue;
    std::printf("run %d: median %+.2f [%+.2f, %+.2f] | per 50 buffers (tenths):%s\n", run,
                sorted[sorted.size() / 2], sorted.front(), sorted.back(), trace.c_str());
    std::fflush(stdout);
  }
  return 0;
}

std::filesystem::path scratch() {
  auto dir =
      std::filesystem::temp_directory_path() / ("lyrafold-hostbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

RunInputs inputs_for(HostKind kind, Request request, const std::filesystem::path& home) {
  RunInputs in;
  in.request = std::move(request);
  in.folders = Folders{home / "data", std::nullopt};
  in.status = std::make_shared<Guarded<AudioStatus>>();
  in.stop = std::make_shared<std::atomic<bool>>(false);
  auto chosen = choose_audio_host(kind);
  if (chosen) in.host = chosen->host;
  return in;
}

int calibrate(int runs) {
  const auto home = scratch();
  std::printf("Calibrations in a row per host (runs refused for a dropout repeated, at most 10)\n");
  double medians[2] = {0, 0};
  for (int h = 0; h < 2; ++h) {
    if (const char* only = std::getenv("LF_HOST"); only && std::string(only) != kHosts[h]) continue;
    std::vector<double> results;
    int refused = 0;
    std::string errors;
    for (int attempt = 0; attempt < runs + 10 && static_cast<int>(results.size()) < runs;
         ++attempt) {
      Request r;
      r.mode = "calibrate";
      r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
      auto in = inputs_for(kind_of(kHosts[h]), r, home);
      if (!in.host) return 1;
      auto result = run_audio(in);
      if (result && result->latency_ms) {
        results.push_back(*result->latency_ms);
      } else {
        ++refused;
        if (!result && errors.find(result.error()) == std::string::npos)
          errors += " " + result.error();
      }
    }
    std::string list;
    for (double r : results) list += " " + std::to_string(std::lround(r * 48));
    std::sort(results.begin(), results.end());
    if (results.empty()) {
      std::printf("%-10s no result;%s\n", kHosts[h], errors.c_str());
      continue;
    }
    medians[h] = results[results.size() / 2];
    std::printf("%-10s results [samples]:%s | spread %ld samples | refused %d%s\n", kHosts[h],
                list.c_str(), std::lround((results.back() - results.front()) * 48), refused,
                errors.c_str());
  }
  std::printf("difference between the hosts' medians: %+.0f samples (%+.3f ms)\n",
              (medians[1] - medians[0]) * 48, medians[1] - medians[0]);
  std::filesystem::remove_all(home);
  return 0;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int cpu(double seconds) {
  const auto home = scratch();
  const auto song = home / "song.wav";
  std::vector<float> samples(static_cast<std::size_t>((seconds + 2) * kEngine));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(signal_at(static_cast<double>(i) / kEngine));
  if (!write_take_wav(song, samples)) return 1;
  std::printf("CPU of a %.0f s record run (whole process: callbacks, host threads, run thread)\n",
              seconds);
  for (const char* name : kHosts) {
    Request r;
    r.mode = "record";
    r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
    r.start_ms = 0;
    r.end_ms = seconds * 1000;
    r.lines = {{"a", 1000, seconds * 1000 - 1000}};
    auto in = inputs_for(kind_of(name), r, home);
    in.source = song;
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto result = run_audio(in);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double used = cpu_seconds() - cpu0;
    std::printf("%-10s %s | wall %.1f s | CPU %.2f s | %.1f %% of one core\n", name,
                result ? "recorded" : result.error().c_str(), wall, used, 100 * used / wall);
  }
  std::filesystem::remove_all(home);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const double arg = argc > 2 ? std::atof(argv[2]) : 0;
  if (what == "instants") return instants(arg > 0 ? arg : 10);
  if (what == "calibrate") return calibrate(arg > 0 ? static_cast<int>(arg) : 5);
  if (what == "truth") return truth(arg > 0 ? static_cast<int>(arg) : 5);
  if (what == "cpu") return cpu(arg > 0 ? arg : 60);
  std::fprintf(stderr, "usage: bench_hosts instants|calibrate|cpu [N]\n");
  return 2;
}
