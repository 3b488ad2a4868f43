#pragma once
// A deterministic audio host for tests, benchmarks and the developer tool. Devices are described
// up front; streams run on one driver thread against a virtual monotonic clock that stands still
// while no stream runs and otherwise advances buffer by buffer, faster than real time. The input
// hears what the output played after a round-trip latency that no timestamp reports (the
// loopback), so a run's alignment and calibration can be checked sample for sample. Streams
// built together start at the same instant: the clock waits until all of them are started.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_host.h"

namespace lyrafold {

// One direction of a simulated device.
struct SimulatedStreamSpec {
  StreamConfig config{2, 48000, SampleFormat::f32};
  std::size_t buffer_frames = 480;
  double latency_s = 0.005;  // reported: playback − callback (output), callback − capture (input)
  double drift_ppm = 0;      // the device's true frame rate against the clock
  double jitter_s = 0;       // reported instants scatter by up to ± this (deterministic)
  double start_delay_s = 0;                // first frame this long after `start`
  std::optional<std::size_t> drop_buffer;  // this buffer is never delivered: a gap
  std::optional<double> fail_after_s;      // stream error this long after `start`; device removed
  std::optional<double> stall_after_s;     // no callbacks from this long after `start`
  // The stream never settles: no callbacks, and the host gives up its warm-up this long after
  // `start`.
  std::optional<double> unsettled_after_s;
  std::optional<std::string> build_error;
  std::optional<std::string> start_error;
};

struct SimulatedDevice {
  std::optional<std::string> name;  // nothing: the name cannot be read
  std::optional<SimulatedStreamSpec> input;
  std::optional<SimulatedStreamSpec> output;
};

struct SimulatedHostOptions {
  std::vector<SimulatedDevice> devices;
  std::optional<std::size_t> default_input;  // index into `devices`
  std::optional<std::size_t> default_output;
  std::optional<std::string> enumeration_error;
  double round_trip_s = 0;  // loopback delay that no timestamp shows
  double speed = 0;         // virtual seconds per real second at most; 0: no limit
  // Hold the clock while the run thread is behind, so that a slow machine never overruns.
  bool wait_for_run_thread = true;
  MonotonicTime clock_start = std::chrono::seconds(1000);
  // Called on the driver thread right before and after each data callback.
  std::function<void(Direction)> before_callback;
  std::function<void(Direction)> after_callback;
};

class SimulatedHost final : public AudioHost {
 public:
  explicit SimulatedHost(SimulatedHostOptions options);
  ~SimulatedHost() override;
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;

  Result<DeviceListing> devices() override;
  Result<StreamConfig> default_config(AudioDevice device, Direction direction) override;
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<InputHandler> handler) override;
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<OutputHandler> handler) override;
  MonotonicTime now() const noexcept override;

  // Runs `action` on the driver thread once the clock reaches clock_start + `seconds`.
  void at(double seconds, std::function<void()> action);
  // Streams built and not yet released.
  std::size_t open_streams() const;
  // Calls of `devices` so far: each is one enumeration of the system on a real host.
  std::size_t listings() const { return listings_.load(); }
  // Channel 0 of everything the output played so far, at the output rate.
  std::vector<float> played() const;

  struct Stream;

 private:
  friend struct SimulatedStreamHandle;
  Result<std::unique_ptr<AudioStream>> build(AudioDevice device, Direction direction,
                                             const StreamConfig& config,
                                             std::unique_ptr<StreamHandler> handler);
  Status start(std::size_t id);
  void release(std::size_t id);
  void drive();
  std::unique_lock<std::mutex> api_lock() const;
  double seconds_now() const;
  bool paced_out() const;
  void wait_for_turn(double at_s, double real_origin_s, double virtual_origin_s);
  void fire(Stream& stream, double at_s);
  float heard_at(double true_s) const;
  bool offers(AudioDevice device, Direction direction) const;

  SimulatedHostOptions options_;
  mutable std::mutex mutex_;
  mutable std::atomic<int> waiting_{0};  // callers queued for mutex_
  std::condition_variable wake_;
  std::map<std::size_t, std::unique_ptr<Stream>> streams_;
  std::vector<bool> removed_;
  std::multimap<double, std::function<void()>> actions_;
  std::vector<float> played_;   // loopback history of the running output
  double played_origin_s_ = 0;  // true time at which played_[0] was heard
  double played_rate_ = 48000;
  std::size_t next_id_ = 0;
  std::atomic<std::int64_t> now_ns_;
  std::atomic<std::size_t> listings_{0};
  bool quit_ = false;
  std::thread driver_;
};

}  // namespace lyrafold
