#pragma once
// The desktop sound server (PulseAudio, or PipeWire's pulse server) through libpulse. Sinks are
// outputs and sources inputs, named by their descriptions in the server's order; monitor sources
// are no microphones and are left out, except the server's default source. Every call lists
// afresh, once. Stream instants come from the server's timing information on the monotonic clock.

#include <memory>
#include <mutex>

#include "audio/audio_host.h"
#include "audio/instant_line.h"
#include "audio/pulse_connection.h"

namespace lyrafold {

class PulseHost final : public AudioHost {
 public:
  // Fails with the server's description when no sound server answers. `treatment`: how streams
  // turn the server's reports into instants (benchmarks compare the raw reports).
  static Result<std::unique_ptr<PulseHost>> connect(
      InstantTreatment treatment = InstantTreatment::fitted);

  Result<DeviceListing> devices() override;
  Result<StreamConfig> default_config(AudioDevice device, Direction direction) override;
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<InputHandler> handler) override;
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<OutputHandler> handler) override;
  MonotonicTime now() const noexcept override;

 private:
  PulseHost(std::shared_ptr<PulseConnection> connection, InstantTreatment treatment)
      : connection_(std::move(connection)), treatment_(treatment) {}
  // The live connection, reconnecting after the server went away.
  Result<std::shared_ptr<PulseConnection>> connection();

  std::mutex mutex_;
  std::shared_ptr<PulseConnection> connection_;
  const InstantTreatment treatment_;
};

}  // namespace lyrafold
