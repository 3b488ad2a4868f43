#pragma once
// PortAudio v19: the host on a system without a sound server (plain ALSA) and the portable route.
// PortAudio's instants are not trusted as delivered: they are moved onto the monotonic clock,
// checked (non-zero, rising, plausible slope), smoothed into a line against the frame count,
// and the engine receives nothing until that line has settled. A stalled callback becomes a gap
// the alignment refuses. Buffers have a fixed size inside the host.

#include <memory>

#include "audio/audio_host.h"
#include "audio/instant_line.h"
#include "audio/warm_up_gate.h"

namespace lyrafold {

inline constexpr unsigned long kPortAudioBufferFrames = 256;

class PortAudioHost final : public AudioHost {
 public:
  // Fails with PortAudio's description when it cannot start. `treatment` as for PulseHost.
  static Result<std::unique_ptr<PortAudioHost>> open(
      InstantTreatment treatment = InstantTreatment::fitted);
  ~PortAudioHost() override;
  PortAudioHost(const PortAudioHost&) = delete;
  PortAudioHost& operator=(const PortAudioHost&) = delete;

  Result<std::vector<AudioDevice>> devices() override;
  bool offers(AudioDevice device, Direction direction) override;
  std::optional<std::string> name(AudioDevice device) override;
  std::optional<AudioDevice> default_device(Direction direction) override;
  Result<StreamConfig> default_config(AudioDevice device, Direction direction) override;
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<InputHandler> handler) override;
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<OutputHandler> handler) override;
  MonotonicTime now() const noexcept override;

 private:
  explicit PortAudioHost(InstantTreatment treatment) : treatment_(treatment) {}

  WarmUpGate gate_;
  const InstantTreatment treatment_;
};

}  // namespace lyrafold
