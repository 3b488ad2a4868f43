#pragma once
// The app's device host: the sound server when one answers, else PortAudio. The choice is made
// again before every listing (a run selects its devices through one) while no stream is open, so
// a sound server that starts after the app is used from then on, and one that went away gives
// way to PortAudio. While a stream is open the host stays as it is.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_host.h"
#include "audio/instant_line.h"

namespace lyrafold {

class SystemAudioHost final : public AudioHost {
 public:
  // Chooses at once; when neither host can be had, the next listing tries again.
  explicit SystemAudioHost(InstantTreatment treatment = InstantTreatment::fitted);

  Result<DeviceListing> devices() override;
  Result<StreamConfig> default_config(AudioDevice device, Direction direction) override;
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<InputHandler> handler) override;
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<OutputHandler> handler) override;
  // Both hosts hand out instants of the process's monotonic clock.
  MonotonicTime now() const noexcept override;

  // "pulse", "portaudio", or "" while neither is available.
  std::string current() const;

 private:
  void choose();  // with `mutex_` held and no stream open
  void replace(std::shared_ptr<AudioHost> host, std::string name);
  AudioDevice tagged(AudioDevice device) const;
  Result<AudioDevice> untagged(AudioDevice device) const;
  template <class Handler>
  Result<std::unique_ptr<AudioStream>> build(AudioDevice device, const StreamConfig& config,
                                             std::unique_ptr<Handler> handler);

  const InstantTreatment treatment_;
  mutable std::mutex mutex_;
  std::shared_ptr<AudioHost> host_;
  std::string name_;
  std::string unavailable_;  // why neither host could be had
  // Device keys carry it, so a key handed out by a host that has since been replaced opens
  // nothing on its successor.
  std::uint16_t generation_ = 0;
  // Streams built and not yet dropped; they count down without the lock.
  std::shared_ptr<std::atomic<std::size_t>> open_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace lyrafold
