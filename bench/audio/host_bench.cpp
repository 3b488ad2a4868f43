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
#include <optional>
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
#include "loopback_signal.h"

namespace {

using namespace lyrafold;
using testing_engine::best_lag;
using testing_engine::signal_at;
using testing_engine::test_signal;

// Engine sample rate: the target of resample_channels and the factor that turns seconds into
// samples and milliseconds (times 48) into samples.
constexpr double kEngine = 48000;
// The order is relied on by calibrate, which stores pulse's median at index 0 and portaudio's at
// index 1.
const char* const kHosts[] = {"pulse", "portaudio"};

// Any name other than "pulse" maps to portaudio.
HostKind kind_of(const std::string& name) {
  return name == "pulse" ? HostKind::pulse : HostKind::portaudio;
}

// Whole seconds plus nanoseconds, e.g. {2, 500000000} gives 2.5.
double seconds_of(StreamInstant i) { return static_cast<double>(i.seconds) + i.nanoseconds * 1e-9; }

// One logged buffer: the frame index of its first frame and the stream instant reported for it, in
// seconds.
struct Stamp {
  double frame;
  double instant;
};

// Preallocated logs: the callbacks never allocate.
struct Log {
  // Fixed capacity of 65536 stamps, sized before the stream starts; once it is full, add drops
  // further stamps silently.
  std::vector<Stamp> stamps = std::vector<Stamp>(1 << 16);
  // Published with release so a reader that sees count n also sees the first n stamps written.
  std::atomic<std::size_t> count{0};
  std::atomic<bool> failed{false};
  // Relies on one writer per log, the stream's callback thread: the relaxed load and the store are
  // two separate steps, not one atomic increment.
  void add(double frame, double instant) {
    const std::size_t n = count.load(std::memory_order_relaxed);
    if (n < stamps.size()) {
      stamps[n] = {frame, instant};
      count.store(n + 1, std::memory_order_release);
    }
  }
  // Copies only the stamps published so far; stamps beyond count are never read.
  std::vector<Stamp> taken() const {
    return {stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(count.load())};
  }
};

// A bit-exact loopback hands back which frame was played when the player writes the frame index
// into channel 1 and the recorder keeps that channel.
class Player final : public OutputHandler {
 public:
  // Holds log by reference, so the Log must outlive the stream that owns this handler.
  Player(Log& log, double rate, std::uint16_t channels, bool index_channel)
      : log_(log), rate_(rate), channels_(channels), index_channel_(index_channel) {}
  // Only float output is filled; any other sample variant returns early, leaving the buffer
  // untouched and logging nothing.
  void render(OutputSamples samples, StreamInstant, StreamInstant playback) noexcept override {
    auto* out = std::get_if<std::span<float>>(&samples);
    if (!out) return;
    // Logged before frames_ advances, so the stamp pairs this buffer's first frame with its
    // playback instant.
    log_.add(frames_, seconds_of(playback));
    const std::size_t frames = out->size() / channels_;
    for (std::size_t k = 0; k < frames; ++k) {
      const double frame = frames_ + static_cast<double>(k);
      const auto v = static_cast<float>(signal_at(frame / rate_));
      for (std::size_t c = 0; c < channels_; ++c) (*out)[k * channels_ + c] = v;
      // Overwrites channel 1 with frame+1 scaled by 2^24, a power-of-two scale that a float holds
      // exactly while frame+1 is below 2^24; the +1 makes a silent sample decode to -1, which
      // truth skips.
      if (channels_ > 1 && index_channel_)
        (*out)[k * channels_ + 1] = static_cast<float>((frame + 1) / 16777216.0);
    }
    // Advances by whole frames, so the next buffer's stamp continues the count without a gap.
    frames_ += static_cast<double>(frames);
  }
  void failed() noexcept override { log_.failed = true; }

 private:
  Log& log_;
  double rate_;
  std::size_t channels_;
  bool index_channel_;
  double frames_ = 0;
};

class Recorder final : public InputHandler {
 public:
  // mono is written in place and must already be sized; its size caps how many frames are kept.
  Recorder(Log& log, std::vector<float>& mono, std::uint16_t channels, bool index_channel)
      : log_(log), mono_(mono), channels_(channels), index_channel_(index_channel) {}
  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    auto* in = std::get_if<std::span<const float>>(&samples);
    if (!in) return;
    // Logs filled_ before copying, so the stamp's frame is this buffer's first index in mono_.
    log_.add(static_cast<double>(filled_), seconds_of(capture));
    const std::size_t frames = in->size() / channels_;
    // Stops at mono_'s end; later buffers are still logged but their samples are dropped.
    for (std::size_t k = 0; k < frames && filled_ < mono_.size(); ++k) {
      // Keeps channel 1 raw so truth can decode which played frame arrived; otherwise the frame is
      // the mean of all channels.
      if (index_channel_ && channels_ > 1) {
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
  bool index_channel_;
  std::size_t filled_ = 0;
};

// Straight line from frame count to instant, as returned by fit.
struct LineFit {
  double a = 0, b = 0;  // instant = a + b * frame
  double at(double frame) const { return a + b * frame; }
};

// Ordinary least squares of instant on frame, using only stamps at least from_s seconds after the
// first; the slope b is seconds per frame, about 1/48000 at 48 kHz.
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
  // Slope is covariance over frame variance, and the intercept passes the line through the mean
  // point.
  const double b = sxy / sxx;
  return {my - b * mx, b};
}

struct Jitter {
  double rms_us = 0, max_us = 0, first_second_us = 0;
};

// Against the stream's own straight line, fitted after its first second.
Jitter jitter(const std::vector<Stamp>& s) {
  Jitter j;
  // Fewer than ten stamps yields all zeros.
  if (s.size() < 10) return j;
  // Fitted after the first second so start-up instants do not bend the line.
  const LineFit line = fit(s, 1.0);
  double sum = 0, n = 0;
  for (const Stamp& x : s) {
    const double e = std::abs(x.instant - line.at(x.frame)) * 1e6;
    // First-second stamps are measured against the line extrapolated back and only feed the
    // maximum; rms and max cover the rest.
    if (x.instant - s.front().instant < 1.0) {
      j.first_second_us = std::max(j.first_second_us, e);
      continue;
    }
    sum += e * e;
    n += 1;
    j.max_us = std::max(j.max_us, e);
  }
  // Root of the mean squared error, in microseconds.
  j.rms_us = std::sqrt(sum / n);
  return j;
}

// The default output playing the signal and the default input recording it, for `seconds` once
// both streams hand over buffers; what the streams reported lands in the logs, what was captured
// in `recorded` (mono, or the played frame index).
struct Loopback {
  StreamConfig output, input;
};

std::optional<Loopback> run_loopback(AudioHost& host, double seconds, bool index_channel,
                                     Log& out_log, Log& in_log, std::vector<float>& recorded) {
  // Uses the host's default devices and configs; any missing device, config or stream returns
  // nullopt.
  const auto out_dev = select_audio_device(host, Direction::output, std::nullopt);
  const auto in_dev = select_audio_device(host, Direction::input, std::nullopt);
  if (!out_dev || !in_dev) return std::nullopt;
  const auto out_cfg = host.default_config(*out_dev, Direction::output);
  const auto in_cfg = host.default_config(*in_dev, Direction::input);
  if (!out_cfg || !in_cfg) return std::nullopt;
  // Six seconds of headroom beyond the run, at the input rate, absorb the start-up wait and the
  // stop.
  recorded.assign(static_cast<std::size_t>((seconds + 6) * in_cfg->rate), 0.0f);
  auto out = host.build_output_stream(
      *out_dev, *out_cfg,
      std::make_unique<Player>(out_log, out_cfg->rate, out_cfg->channels, index_channel));
  auto in = host.build_input_stream(
      *in_dev, *in_cfg,
      std::make_unique<Recorder>(in_log, recorded, in_cfg->channels, index_channel));
  if (!out || !in) return std::nullopt;
  std::unique_ptr<AudioStream> output = std::move(*out);
  std::unique_ptr<AudioStream> input = std::move(*in);
  // Input starts first so capture is already running when the first frames play.
  if (!input->start() || !output->start()) return std::nullopt;
  // Waits up to 1000 × 10 ms = 10 s for both logs to hold a stamp; after that the timed run starts
  // whether or not they do.
  for (int i = 0; i < 1000 && (out_log.count == 0 || in_log.count == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // Streams are destroyed input first, then output, before the logs and buffer are read.
  input.reset();
  output.reset();
  return Loopback{*out_cfg, *in_cfg};
}

// Instants as logged, for a look by hand (LF_STAMPS names the file prefix).
void dump_stamps(const std::string& name, const std::vector<Stamp>& o,
                 const std::vector<Stamp>& i) {
  // Without LF_STAMPS nothing is written; the file is the prefix followed by the given name.
  const char* prefix = std::getenv("LF_STAMPS");
  if (!prefix) return;
  FILE* f = std::fopen((std::string(prefix) + name).c_str(), "w");
  if (!f) return;
  for (const Stamp& s : o) std::fprintf(f, "o %.0f %.9f\n", s.frame, s.instant);
  for (const Stamp& s : i) std::fprintf(f, "i %.0f %.9f\n", s.frame, s.instant);
  std::fclose(f);
}

const char* label_of(InstantTreatment t) {
  // latest shows as "device", fitted as "fitted".
  return t == InstantTreatment::latest ? "device" : "fitted";
}

// Runs each host twice, once per instant treatment, and prints one out row and one in row per run;
// a failed loopback ends the whole command with 1.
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
      Log out_log, in_log;
      std::vector<float> mono;
      const auto loop = run_loopback(*chosen->host, seconds, false, out_log, in_log, mono);
      if (!loop) return 1;
      const StreamConfig& out_cfg = loop->output;
      const StreamConfig& in_cfg = loop->input;
      const auto o = out_log.taken(), i = in_log.taken();
      dump_stamps(std::string(name) + label_of(treatment), o, i);
      // Fewer than ten stamps on either side skips the row but continues with the next run.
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
      // A gap is a step where time or frames fail to advance, or where the time step is more than
      // 10 ms from frames/rate; e.g. 480 frames at 48 kHz expect 10 ms, so a 25 ms step counts.
      auto count_gaps = [](const TimestampTable& t, double rate) {
        int gaps = 0;
        for (std::size_t k = 1; k < t.size(); ++k) {
          const double dt = t[k].time - t[k - 1].time, df = t[k].frame - t[k - 1].frame;
          if (dt <= 0 || df <= 0 || std::abs(dt - df / rate) > 0.01) ++gaps;
        }
        return gaps;
      };
      const int out_gaps = count_gaps(ot, out_cfg.rate), in_gaps = count_gaps(it, in_cfg.rate);
      const Jitter oj = jitter(o), ij = jitter(i);
      // Cuts the recording at the first frame of the last logged buffer, dropping that buffer and
      // the unused headroom.
      mono.resize(static_cast<std::size_t>(i.back().frame));
      ChannelData rec{mono};
      auto at48 = resample_channels(rec, in_cfg.rate, static_cast<std::uint32_t>(kEngine));
      std::string residual = "-";
      // Alignment range is the run less 1.5 s, in 48 kHz samples; e.g. 10 s gives 408000.
      const auto range = static_cast<std::size_t>((seconds - 1.5) * kEngine);
      if (at48) {
        auto aligned =
            align_recording(std::move((*at48)[0]), in_cfg.rate, it, out_cfg.rate, ot, range);
        if (!aligned) {
          residual = aligned.error();
        } else {
          const std::vector<float> reference = test_signal(range + 1000);
          std::vector<double> lags;
          // One lag per whole second of the aligned range; a 10 s run gives eight windows,
          // starting at 0, 48000, ..., 336000.
          for (std::size_t from = 0; from + 48000 <= range; from += 48000)
            lags.push_back(best_lag(*aligned, reference, 0, from, 24000, 240));
          std::vector<double> sorted = lags;
          std::sort(sorted.begin(), sorted.end());
          char text[96];
          // Median is the middle element after sorting (the upper one for an even count), beside
          // the extremes.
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
  // Always uses the pulse host and a fixed six-second loopback with the index channel kept.
  std::printf("Pulse host, captured minus played instant of the same frame, 48 kHz samples\n");
  for (int run = 0; run < runs; ++run) {
    // LF_LATEST set to any value selects the device's latest instants; otherwise the fitted ones.
    auto chosen =
        choose_audio_host(HostKind::pulse, std::getenv("LF_LATEST") ? InstantTreatment::latest
                                                                    : InstantTreatment::fitted);
    if (!chosen) return 1;
    Log out_log, in_log;
    std::vector<float> index;
    if (!run_loopback(*chosen->host, 6, true, out_log, in_log, index)) return 1;
    const auto o = out_log.taken(), i = in_log.taken();
    dump_stamps(std::to_string(run), o, i);
    TimestampTable ot;
    for (const Stamp& s : o) ot.push_back({s.frame, s.instant});
    std::vector<double> r;
    std::string trace;
    for (const Stamp& s : i) {
      // Decodes the played frame held in the first captured frame of this buffer: scale back by
      // 2^24 and undo the +1; silence gives -1 and is skipped.
      const double k = std::round(index[static_cast<std::size_t>(s.frame)] * 16777216.0) - 1;
      if (k < 0) continue;
      // Played instant of frame k, interpolated from the output stamps; no value skips the buffer.
      auto played = interpolate_timestamp(ot, k, TimestampKey::frame);
      if (!played) continue;
      // Seconds converted to 48 kHz samples; positive means capture was stamped later than
      // playback.
      r.push_back((s.instant - *played) * kEngine);
      // Every 50th difference goes into the trace, in tenths of a sample and rounded.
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

// One directory per process id under the system temp directory, created if missing.
std::filesystem::path scratch() {
  auto dir =
      std::filesystem::temp_directory_path() / ("lyrafold-hostbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A run rooted at home/data with fresh status and stop flags; host stays empty when the host can't
// be chosen.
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
  // Stays 0 for a host skipped by LF_HOST or with no result, and the difference line still prints.
  double medians[2] = {0, 0};
  for (int h = 0; h < 2; ++h) {
    // LF_HOST, when set, restricts the runs to the host with that name.
    if (const char* only = std::getenv("LF_HOST"); only && std::string(only) != kHosts[h]) continue;
    std::vector<double> results;
    int refused = 0;
    std::string errors;
    // At most runs + 10 attempts, stopping as soon as runs results are in.
    for (int attempt = 0; attempt < runs + 10 && static_cast<int>(results.size()) < runs;
         ++attempt) {
      Request r;
      r.mode = "calibrate";
      r.user_id = r.session_id = "00000000-0000-4000-8000-000000000001";
      auto in = inputs_for(kind_of(kHosts[h]), r, home);
      if (!in.host) return 1;
      auto result = run_audio(in);
      // A run counts as refused if it fails or returns no latency; each distinct error text is
      // listed once.
      if (result && result->latency_ms) {
        results.push_back(*result->latency_ms);
      } else {
        ++refused;
        if (!result && errors.find(result.error()) == std::string::npos)
          errors += " " + result.error();
      }
    }
    std::string list;
    // Milliseconds times 48 gives 48 kHz samples; the list keeps run order, since sorting follows.
    for (double r : results) list += " " + std::to_string(std::lround(r * 48));
    std::sort(results.begin(), results.end());
    if (results.empty()) {
      std::printf("%-10s no result;%s\n", kHosts[h], errors.c_str());
      continue;
    }
    // Median is the middle element, the upper one for an even count.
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

// User plus system time of the whole process, so every thread is included.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Writes a test song two seconds longer than the run, records one line from 1 s to seconds - 1 s
// per host, and times it.
int cpu(double seconds) {
  const auto home = scratch();
  const auto song = home / "song.wav";
  if (!write_take_wav(song, test_signal(static_cast<std::size_t>((seconds + 2) * kEngine))))
    return 1;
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

// A missing, zero or negative argument falls back to the defaults: 10 s, 5 runs, 5 runs, 60 s.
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
