#pragma once
// The device host, chosen when audio is first asked for instead of at start: probing the sound
// server and PortAudio loads a dozen plugins and takes tens of milliseconds that the first screen
// does not need. The clock is the monotonic one every host shares, so it needs no host.

#include <functional>
#include <memory>
#include <mutex>

#include "audio/audio_host.h"

namespace lyrafold {

class LazyAudioHost final : public AudioHost {
 public:
  using Chooser = std::function<std::shared_ptr<AudioHost>()>;
  explicit LazyAudioHost(Chooser choose);

  Result<DeviceListing> devices() override;
  Result<StreamConfig> default_config(AudioDevice device, Direction direction) override;
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<InputHandler> handler) override;
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice device, const StreamConfig& config,
      std::unique_ptr<OutputHandler> handler) override;
  MonotonicTime now() const noexcept override;

  bool chosen() const;

 private:
  Result<std::shared_ptr<AudioHost>> host();

  Chooser choose_;
  mutable std::mutex mutex_;
  std::shared_ptr<AudioHost> host_;
};

}  // namespace lyrafold
