/*
 * Simulates an audio device host on a virtual clock. A driver thread started by the constructor
 * repeatedly picks the earliest due event — a stream's buffer callback, a stream's scheduled
 * failure, or an action queued with at — moves the clock there and runs it while holding the
 * host's mutex. Each output buffer's first channel is recorded in played_, and input buffers are
 * filled from that record round_trip_s earlier, so capture hears playback as through a loopback.
 * API calls take the same mutex through api_lock, which makes the driver step aside, and the clock
 * stands still until every built stream has been started.
 */
#include "audio/simulated_host.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "audio/sample_convert.h"

namespace lyrafold {
namespace {

// Infinite, so a stream with nothing due never wins the comparison for the next event.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr std::size_t kPaceBacklog = 64;  // well inside the engine's 512 events
constexpr double kIdleTick = 0.01;        // the clock still moves while every stream is silent

// Floor keeps nanoseconds non-negative: −0.25 s gives {−1, 750 000 000}; a fraction that rounds up
// to a full second carries, so 2.9999999999 gives {3, 0}.
StreamInstant to_instant(double seconds) {
  double whole = std::floor(seconds);
  auto ns = std::llround((seconds - whole) * 1e9);
  if (ns >= 1'000'000'000) {
    whole += 1;
    ns -= 1'000'000'000;
  }
  return {static_cast<std::int64_t>(whole), static_cast<std::uint32_t>(ns)};
}

const SimulatedStreamSpec* spec_of(const SimulatedDevice& device, Direction direction) {
  const auto& spec = direction == Direction::input ? device.input : device.output;
  return spec ? &*spec : nullptr;
}

using Samples =
    std::variant<std::vector<std::int16_t>, std::vector<std::uint16_t>, std::vector<float>>;

// A buffer in the device's sample format; unsigned 16-bit starts at its silence value 0x8000, and
// float serves every format not listed.
Samples samples_for(SampleFormat format, std::size_t count) {
  switch (format) {
    case SampleFormat::i16:
      return std::vector<std::int16_t>(count);
    case SampleFormat::u16:
      return std::vector<std::uint16_t>(count, 0x8000);
    default:
      return std::vector<float>(count);
  }
}

}  // namespace

struct SimulatedHost::Stream {
  Direction direction = Direction::output;
  std::size_t device = 0;
  SimulatedStreamSpec spec;
  StreamConfig config;
  std::unique_ptr<StreamHandler> handler;
  Samples buffer;
  bool started = false;
  bool failed = false;
  double start_s = 0;  // when `start` was called
  double first_s = 0;  // true time of frame 0
  double true_rate = 0;
  std::size_t next_buffer = 0;
  // Every stream starts from the same seed, so jitter sequences repeat from run to run.
  std::uint64_t jitter_state = 0x9e3779b97f4a7c15ull;

  // A linear congruential step scaled into [−jitter_s, jitter_s); with no jitter the state is left
  // untouched.
  double jitter() {
    if (spec.jitter_s == 0) return 0;
    jitter_state = jitter_state * 6364136223846793005ull + 1442695040888963407ull;
    const double unit = static_cast<double>(jitter_state >> 11) / 9007199254740992.0;  // [0, 1)
    return (unit * 2 - 1) * spec.jitter_s;
  }
  // Output: when buffer n is asked for; input: when buffer n has been captured and is delivered.
  double callback_due() const {
    // An input buffer is delivered once its last frame is in, one buffer later: 480 frames at 48
    // 000 Hz from first_s 1.0 make buffer 0 due at 1.01 plus latency.
    const double frames = static_cast<double>(next_buffer + (direction == Direction::input));
    const double due = first_s + frames * static_cast<double>(spec.buffer_frames) / true_rate +
                       (direction == Direction::input ? spec.latency_s : 0);
    // A stall silences callbacks from that instant on without itself failing the stream.
    if (spec.stall_after_s && due >= start_s + *spec.stall_after_s) return kNever;
    if (spec.unsettled_after_s) return kNever;
    return due;
  }
  // An unsettled stream never calls back and reports unsettled at unsettled_after_s, which takes
  // precedence over fail_after_s.
  double failure_due() const {
    if (failed) return kNever;
    if (spec.unsettled_after_s) return start_s + *spec.unsettled_after_s;
    return spec.fail_after_s ? start_s + *spec.fail_after_s : kNever;
  }
};

struct SimulatedStreamHandle final : AudioStream {
  SimulatedStreamHandle(SimulatedHost& host, std::size_t id) : host_(host), id_(id) {}
  // The host must outlive every handle, since destruction removes the stream from it.
  ~SimulatedStreamHandle() override { host_.release(id_); }
  Status start() override { return host_.start(id_); }

 private:
  SimulatedHost& host_;
  std::size_t id_;
};

SimulatedHost::SimulatedHost(SimulatedHostOptions options)
    : options_(std::move(options)),
      removed_(options_.devices.size(), false),
      now_ns_(options_.clock_start.count()),
      driver_([this] { drive(); }) {}

// quit_ is set under the lock and then announced, so a driver waiting on wake_ sees it.
SimulatedHost::~SimulatedHost() {
  {
    auto lock = api_lock();
    quit_ = true;
  }
  wake_.notify_all();
  driver_.join();
}

Result<DeviceListing> SimulatedHost::devices() {
  // Counted before the enumeration error, so failed listings count too.
  ++listings_;
  if (options_.enumeration_error) return fail(*options_.enumeration_error);
  auto lock = api_lock();
  DeviceListing listing;
  for (std::size_t i = 0; i < options_.devices.size(); ++i) {
    if (removed_[i]) continue;
    const SimulatedDevice& device = options_.devices[i];
    // A device's key is its index in the options, so keys stay the same when others are removed.
    DeviceInfo info{AudioDevice{i}, device.name, std::nullopt, std::nullopt};
    if (device.input) info.input = device.input->config;
    if (device.output) info.output = device.output->config;
    listing.devices.push_back(std::move(info));
  }
  // A default device is reported only while it has not been removed.
  for (const auto& [index, target] : {std::pair{options_.default_input, &listing.default_input},
                                      std::pair{options_.default_output, &listing.default_output}})
    if (index && !removed_[*index]) *target = AudioDevice{*index};
  return listing;
}

bool SimulatedHost::offers(AudioDevice device, Direction direction) const {
  return device.key < options_.devices.size() &&
         spec_of(options_.devices[device.key], direction) != nullptr;
}

Result<StreamConfig> SimulatedHost::default_config(AudioDevice device, Direction direction) {
  if (!offers(device, direction))
    return fail(direction == Direction::input ? "Gerät hat keinen Eingang."
                                              : "Gerät hat keinen Ausgang.");
  return spec_of(options_.devices[device.key], direction)->config;
}

Result<std::unique_ptr<AudioStream>> SimulatedHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  return build(device, Direction::input, config, std::move(handler));
}

Result<std::unique_ptr<AudioStream>> SimulatedHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  return build(device, Direction::output, config, std::move(handler));
}

Result<std::unique_ptr<AudioStream>> SimulatedHost::build(AudioDevice device, Direction direction,
                                                          const StreamConfig& config,
                                                          std::unique_ptr<StreamHandler> handler) {
  if (!offers(device, direction)) return fail("Gerät unterstützt diese Richtung nicht.");
  const SimulatedStreamSpec& spec = *spec_of(options_.devices[device.key], direction);
  if (spec.build_error) return fail(*spec.build_error);
  auto stream = std::make_unique<Stream>();
  stream->direction = direction;
  stream->device = device.key;
  stream->spec = spec;
  stream->config = config;
  stream->handler = std::move(handler);
  stream->buffer = samples_for(config.format, spec.buffer_frames * config.channels);
  // Drift scales the rate: 48 000 Hz with drift_ppm 100 runs at 48 004.8 Hz.
  stream->true_rate = static_cast<double>(config.rate) * (1.0 + spec.drift_ppm * 1e-6);
  auto lock = api_lock();
  // Ids only grow, so a released id is never handed out again.
  const std::size_t id = next_id_++;
  streams_.emplace(id, std::move(stream));
  return std::unique_ptr<AudioStream>(std::make_unique<SimulatedStreamHandle>(*this, id));
}

Status SimulatedHost::start(std::size_t id) {
  {
    auto lock = api_lock();
    Stream& stream = *streams_.at(id);
    if (stream.spec.start_error) return fail(*stream.spec.start_error);
    stream.started = true;
    stream.start_s = seconds_now();
    stream.first_s = stream.start_s + stream.spec.start_delay_s;
    // Each output start clears the loopback record; its frame 0 is heard at first_s plus the
    // output latency.
    if (stream.direction == Direction::output) {
      played_.clear();
      played_origin_s_ = stream.first_s + stream.spec.latency_s;
      played_rate_ = stream.true_rate;
    }
  }
  // Wakes the driver, which waits while any built stream is unstarted.
  wake_.notify_all();
  return {};
}

void SimulatedHost::release(std::size_t id) {
  std::unique_ptr<Stream> gone;
  {
    auto lock = api_lock();
    auto it = streams_.find(id);
    gone = std::move(it->second);
    streams_.erase(it);
  }
  wake_.notify_all();
  // The handler (and the buffers it owns) goes outside the lock.
}

// Atomic, so the clock is readable without the mutex, which the driver holds while callbacks run.
MonotonicTime SimulatedHost::now() const noexcept {
  return MonotonicTime(now_ns_.load(std::memory_order_acquire));
}

double SimulatedHost::seconds_now() const {
  return static_cast<double>(now_ns_.load(std::memory_order_acquire)) / 1e9;
}

// waiting_ is raised before blocking so the driver loop, which holds the mutex between steps,
// notices a caller and lets go.
std::unique_lock<std::mutex> SimulatedHost::api_lock() const {
  waiting_.fetch_add(1);
  std::unique_lock lock(mutex_);
  waiting_.fetch_sub(1);
  return lock;
}

void SimulatedHost::at(double seconds, std::function<void()> action) {
  // seconds counts from clock_start; the driver takes the entry at actions_.begin() as the next
  // one.
  auto lock = api_lock();
  actions_.emplace(static_cast<double>(options_.clock_start.count()) / 1e9 + seconds,
                   std::move(action));
}

std::size_t SimulatedHost::open_streams() const {
  auto lock = api_lock();
  return streams_.size();
}

std::vector<float> SimulatedHost::played() const {
  auto lock = api_lock();
  return played_;
}

// Called by the driver under the lock: true holds the clock while a started stream's handler has
// 64 or more events waiting or its behind check for one buffer's frames holds.
bool SimulatedHost::paced_out() const {
  if (!options_.wait_for_run_thread) return false;
  for (const auto& [id, stream] : streams_)
    if (stream->started && (stream->handler->backlog() >= kPaceBacklog ||
                            stream->handler->behind(stream->spec.buffer_frames)))
      return true;
  return false;
}

// Linear interpolation between recorded samples: k = 2.25 gives played_[2] + 0.25 × (played_[3] −
// played_[2]); before frame 0, past the end, or for not-a-number it is silence.
float SimulatedHost::heard_at(double true_s) const {
  const double k = (true_s - played_origin_s_) * played_rate_;
  if (!(k >= 0) || played_.empty()) return 0.0f;
  const double k0 = std::floor(k);
  const auto i = static_cast<std::size_t>(k0);
  if (i >= played_.size()) return 0.0f;
  // Past the last recorded sample the value is faded toward 0.
  const double next = i + 1 < played_.size() ? played_[i + 1] : 0.0;
  return static_cast<float>(played_[i] + (k - k0) * (next - played_[i]));
}

void SimulatedHost::fire(Stream& stream, double at_s) {
  const std::size_t frames = stream.spec.buffer_frames;
  const std::uint16_t channels = stream.config.channels;
  // Buffer times come from the buffer count, not from at_s, so jitter never accumulates.
  const double first_frame = static_cast<double>(stream.next_buffer * frames);
  const double first_s = stream.first_s + first_frame / stream.true_rate;
  // A dropped input buffer is still filled and counted, only not delivered, so later buffers keep
  // their times.
  const bool dropped = stream.spec.drop_buffer == stream.next_buffer;
  ++stream.next_buffer;
  std::visit(
      [&](auto& buffer) {
        using T = typename std::decay_t<decltype(buffer)>::value_type;
        if (stream.direction == Direction::output) {
          auto* handler = static_cast<OutputHandler*>(stream.handler.get());
          const double heard = first_s + stream.spec.latency_s;
          if (options_.before_callback) options_.before_callback(Direction::output);
          // The handler gets the callback's time and, with jitter, when frame 0 of this buffer
          // will be heard.
          handler->render(std::span<T>(buffer), to_instant(at_s),
                          to_instant(heard + stream.jitter()));
          if (options_.after_callback) options_.after_callback(Direction::output);
          for (std::size_t f = 0; f < frames; ++f)
            played_.push_back(sample_to_float(buffer[f * channels]));
          return;
        }
        for (std::size_t f = 0; f < frames; ++f) {
          const double captured_s = first_s + static_cast<double>(f) / stream.true_rate;
          // Each frame hears what was playing round_trip_s before it was captured, on every
          // channel.
          const T value = float_to_sample<T>(heard_at(captured_s - options_.round_trip_s));
          std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(f * channels), channels, value);
        }
        if (dropped) return;
        auto* handler = static_cast<InputHandler*>(stream.handler.get());
        if (options_.before_callback) options_.before_callback(Direction::input);
        handler->captured(std::span<const T>(buffer), to_instant(first_s + stream.jitter()));
        if (options_.after_callback) options_.after_callback(Direction::input);
      },
      stream.buffer);
}

// One step per iteration: find the earliest due event, wait for pacing and speed, then move the
// clock there and run it. Everything is re-read after each wait, since streams come and go.
void SimulatedHost::drive() {
  // The driver holds the mutex except while waiting, sleeping, yielding or running an action.
  std::unique_lock lock(mutex_);
  auto real_origin = std::chrono::steady_clock::now();
  double virtual_origin = seconds_now();
  bool was_running = false;
  while (!quit_) {
    // A mutex is not fair: step aside while a caller waits for it.
    if (waiting_.load() > 0) {
      // Lets every waiting caller take the mutex first, then rescans from the start.
      lock.unlock();
      while (waiting_.load() > 0) std::this_thread::yield();
      lock.lock();
      continue;
    }
    double next = kNever;
    Stream* due = nullptr;
    bool failure = false;
    bool running = false;
    bool starting = false;
    for (auto& [id, stream] : streams_) {
      if (!stream->started) {
        starting = true;
        continue;
      }
      running = true;
      if (stream->failed) continue;
      // Ties go to the output, so the loopback has what the input is about to hear.
      const double data = stream->callback_due();
      if (data < next || (data == next && due && stream->direction == Direction::output)) {
        next = data;
        due = stream.get();
        failure = false;
      }
      // A failure replaces the candidate only when strictly earlier, so a callback due at the same
      // instant runs first.
      if (const double f = stream->failure_due(); f < next) {
        next = f;
        due = stream.get();
        failure = true;
      }
    }
    // The clock stands still until every built stream has been started, so that streams
    // started one after the other by the run thread start at the same instant.
    if (!running || starting) {
      was_running = false;
      wake_.wait(lock);
      continue;
    }
    // Re-anchors real time when the clock resumes, so time spent paused is not caught up at full
    // speed.
    if (!was_running) {
      was_running = true;
      real_origin = std::chrono::steady_clock::now();
      virtual_origin = seconds_now();
    }
    // With no stream event, time still moves by kIdleTick so actions keep coming due.
    if (!due) next = seconds_now() + kIdleTick;
    if (!actions_.empty() && actions_.begin()->first <= next) {
      // An action due in the past runs now; the clock never moves back.
      next = std::max(actions_.begin()->first, seconds_now());
      due = nullptr;
    }
    // Pacing holds only stream events; actions still run.
    if (due && paced_out()) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      lock.lock();
      continue;
    }
    // speed links virtual to real time: at speed 2, an event 1 s after the virtual origin waits
    // until 0.5 s after the real origin; speed 0 or less runs unpaced.
    if (options_.speed > 0) {
      const auto target =
          real_origin +
          std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::duration<double>((next - virtual_origin) / options_.speed));
      if (std::chrono::steady_clock::now() < target) {
        wake_.wait_until(lock, target);
        continue;
      }
    }
    if (next > seconds_now()) now_ns_.store(std::llround(next * 1e9), std::memory_order_release);
    if (!actions_.empty() && actions_.begin()->first <= next) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      lock.unlock();
      // Run without the lock, so the action may call the host's API.
      action();
      lock.lock();
      continue;
    }
    if (!due) continue;
    // An unsettled stream stops with its device still listed; a plain failure also marks the
    // device removed, dropping it from listings and defaults.
    if (failure && due->spec.unsettled_after_s) {
      due->failed = true;
      due->handler->unsettled();
    } else if (failure) {
      due->failed = true;
      removed_[due->device] = true;
      due->handler->failed();
    } else {
      fire(*due, next);
    }
  }
}

}  // namespace lyrafold
