/*
 * Defers choosing the AudioHost until a call first needs devices or streams. That call runs
 * choose_ under the mutex and keeps the result, and every device or stream call forwards to it. If
 * the chooser returns null, the call fails with kNoAudioSystem and the next call tries choosing
 * again. now() never touches the host.
 */
#include "shell/lazy_audio_host.h"

#include <utility>

#include "audio/audio_start.h"
#include "audio/monotonic.h"

namespace lyrafold {

LazyAudioHost::LazyAudioHost(Chooser choose) : choose_(std::move(choose)) {}

Result<std::shared_ptr<AudioHost>> LazyAudioHost::host() {
  // The lock is held while choosing, so concurrent first calls run the chooser only once. The
  // returned shared_ptr copy lets callers use the host after the lock is released.
  std::lock_guard guard(mutex_);
  if (!host_) host_ = choose_();
  if (!host_) return fail(kNoAudioSystem);
  return host_;
}

bool LazyAudioHost::chosen() const {
  // Reports whether a host exists without triggering a choice.
  std::lock_guard guard(mutex_);
  return host_ != nullptr;
}

Result<DeviceListing> LazyAudioHost::devices() {
  auto chosen = host();
  if (!chosen) return std::move(chosen).take_error();
  return (*chosen)->devices();
}

Result<StreamConfig> LazyAudioHost::default_config(AudioDevice device, Direction direction) {
  auto chosen = host();
  if (!chosen) return std::move(chosen).take_error();
  return (*chosen)->default_config(device, direction);
}

Result<std::unique_ptr<AudioStream>> LazyAudioHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  auto chosen = host();
  if (!chosen) return std::move(chosen).take_error();
  return (*chosen)->build_input_stream(device, config, std::move(handler));
}

Result<std::unique_ptr<AudioStream>> LazyAudioHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  auto chosen = host();
  if (!chosen) return std::move(chosen).take_error();
  return (*chosen)->build_output_stream(device, config, std::move(handler));
}

MonotonicTime LazyAudioHost::now() const noexcept { return monotonic_now(); }

}  // namespace lyrafold
