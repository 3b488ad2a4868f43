#pragma once
// The engine's only view of audio hardware: one host (the system's standard audio API, or the
// simulated host of the tests) that enumerates devices, reports their default configurations and
// builds streams whose callbacks carry instants of one monotonic stream clock.
//
// Threads: every AudioHost method and AudioStream::start run on the caller's thread (a command
// or the run thread) and may block briefly; `now` may be called from any thread, including the
// callbacks, and never blocks. The handler methods run on the host's audio threads, one per
// stream; `failed` may also come from a host thread of its own. A stream calls its handler only
// between `start` and its destruction; destroying the stream stops it, waits for a callback in
// progress and destroys the handler.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "audio_clock/stream_clock.h"
#include "support/result.h"

namespace lyrafold {

enum class Direction { input, output };

// i16, u16 and f32 are the formats streams are opened with; the others exist on real devices
// and are refused.
enum class SampleFormat { i8, i16, u16, i32, i64, f32, f64 };

struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  SampleFormat format = SampleFormat::f32;
};

// A device as the host enumerates it; only meaningful to the host that handed it out.
struct AudioDevice {
  std::uint64_t key = 0;
};

// One device as one enumeration saw it.
struct DeviceInfo {
  AudioDevice device;
  std::optional<std::string> name;     // nothing when the name cannot be read
  std::optional<StreamConfig> input;   // the default input configuration; nothing: no input
  std::optional<StreamConfig> output;  // the same for output
  bool offers(Direction direction) const {
    return (direction == Direction::input ? input : output).has_value();
  }
};

// Everything one enumeration tells: the devices in the host's order and the system's defaults.
struct DeviceListing {
  std::vector<DeviceInfo> devices;
  std::optional<AudioDevice> default_input;
  std::optional<AudioDevice> default_output;

  std::optional<AudioDevice> default_device(Direction direction) const {
    return direction == Direction::input ? default_input : default_output;
  }
  const DeviceInfo* find(AudioDevice device) const {
    for (const auto& info : devices)
      if (info.device.key == device.key) return &info;
    return nullptr;
  }
};

// Instants of the process's monotonic clock, counted from the clock's own epoch.
using MonotonicTime = std::chrono::nanoseconds;

// Interleaved samples of whole frames (plus any trailing partial frame) in the stream's format.
using InputSamples = std::variant<std::span<const std::int16_t>, std::span<const std::uint16_t>,
                                  std::span<const float>>;
using OutputSamples =
    std::variant<std::span<std::int16_t>, std::span<std::uint16_t>, std::span<float>>;

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // The stream stopped with an error (device removed, backend failure).
  virtual void failed() noexcept = 0;
  // The stream's instants did not settle within the host's warm-up time; nothing was delivered.
  virtual void unsettled() noexcept {}
  // Audio was lost without the instants showing it (output: not heard; input: not captured),
  // from `at` for `seconds`. Handlers that only count buffers may ignore both.
  virtual void dropout(StreamInstant /*at*/, double /*seconds*/) noexcept {}
  // Events of this run still waiting for the run thread. A simulated host paces its virtual
  // clock on it; hosts on real hardware never ask.
  virtual std::size_t backlog() const noexcept { return 0; }
  // The next `frames` frames to play are still being prepared. A simulated host holds its clock
  // for them too; real hardware does not wait.
  virtual bool behind(std::size_t /*frames*/) const noexcept { return false; }
};

class InputHandler : public StreamHandler {
 public:
  // `capture`: the instant the first frame was captured.
  virtual void captured(InputSamples samples, StreamInstant capture) noexcept = 0;
};

class OutputHandler : public StreamHandler {
 public:
  // Fill every whole frame. `callback`: now; `playback`: when the first frame will be heard.
  virtual void render(OutputSamples samples, StreamInstant callback,
                      StreamInstant playback) noexcept = 0;
};

// A built stream; produces callbacks only after `start`. Dropping it stops and releases it.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // On failure the host's description of the error.
  virtual Status start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // All devices with their names, directions and default configurations, and the defaults,
  // from one fresh enumeration (one listing of the system, however many devices there are); or
  // the host's description of the failure.
  virtual Result<DeviceListing> devices() = 0;
  // The device's current default configuration for the direction; fails for a device that does
  // not offer it, or one the host no longer knows.
  virtual Result<StreamConfig> default_config(AudioDevice device, Direction direction) = 0;

  // `config` is the device's default configuration and one of i16, u16, f32. On failure the
  // host's description of the build error.
  virtual Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) = 0;
  virtual Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) = 0;

  // The process's monotonic clock as this host sees it (a simulated host runs its own).
  virtual MonotonicTime now() const noexcept = 0;
};

}  // namespace lyrafold
