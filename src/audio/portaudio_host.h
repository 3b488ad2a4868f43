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

// PortAudio's process-wide state behind its one lock (portaudio_host.cpp).
struct PortAudioLibrary;

class PortAudioHost final : public AudioHost {
 public:
  // Fails with PortAudio's description when it cannot start. `treatment` as for PulseHost.
  static Result<std::unique_ptr<PortAudioHost>> open(
      InstantTreatment treatment = InstantTreatment::fitted);
  ~PortAudioHost() override;
  PortAudioHost(const PortAudioHost&) = delete;
  PortAudioHost& operator=(const PortAudioHost&) = delete;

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
  PortAudioHost(std::shared_ptr<PortAudioLibrary> library, InstantTreatment treatment)
      : library_(std::move(library)), treatment_(treatment) {}

  // Shared with the streams, which may outlive a listing that starts PortAudio afresh.
  std::shared_ptr<PortAudioLibrary> library_;
  WarmUpGate gate_;
  const InstantTreatment treatment_;
};

}  // namespace lyrafold
