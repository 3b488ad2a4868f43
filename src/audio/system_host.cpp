/*
 * Puts whichever backend is current behind one AudioHost, preferring the sound server and falling
 * back to PortAudio. choose picks the backend under mutex_, and replace swaps it and bumps
 * generation_. tagged stamps generation_ into the top bits of every device key handed out, and
 * untagged checks those bits before a call reaches the backend. Each stream built here comes back
 * as a CountedStream sharing open_, and devices chooses again only while that count is zero.
 */
#include "audio/system_host.h"

#include <utility>

#include "audio/monotonic.h"
#include "audio/portaudio_host.h"
#include "audio/pulse_host.h"

namespace lyrafold {
namespace {

constexpr const char* kDeviceNotFound = "Audiogerät nicht gefunden.";
// The hosts' own keys stay below this bit; the generation goes above.
constexpr int kGenerationShift = 48;

// Keeps the host that built the stream alive as long as the stream, and counts it as open.
class CountedStream final : public AudioStream {
 public:
  CountedStream(std::shared_ptr<AudioHost> host, std::unique_ptr<AudioStream> stream,
                std::shared_ptr<std::atomic<std::size_t>> open)
      : host_(std::move(host)), stream_(std::move(stream)), open_(std::move(open)) {}
  // The inner stream goes first, then the count drops; host_ is a member, so it is released only
  // after this body, keeping the backend alive until its stream is gone.
  ~CountedStream() override {
    stream_.reset();
    --*open_;
  }
  Status start() override { return stream_->start(); }

 private:
  std::shared_ptr<AudioHost> host_;
  std::unique_ptr<AudioStream> stream_;
  std::shared_ptr<std::atomic<std::size_t>> open_;
};

}  // namespace

// choose expects mutex_ held, so the constructor takes it even though no other thread can reach
// the object yet.
SystemAudioHost::SystemAudioHost(InstantTreatment treatment) : treatment_(treatment) {
  std::lock_guard guard(mutex_);
  choose();
}

void SystemAudioHost::replace(std::shared_ptr<AudioHost> host, std::string name) {
  host_.reset();  // PortAudio ends before anything else starts
  host_ = std::move(host);
  name_ = std::move(name);
  // Keys tagged under the old generation now fail untagged: a key tagged under generation 2 has 2
  // in its bits from 48 up, and is refused once this makes it 3.
  ++generation_;
}

void SystemAudioHost::choose() {
  if (name_ != "pulse") {
    auto pulse = PulseHost::connect(treatment_);
    if (pulse) return replace(std::move(*pulse), "pulse");
    unavailable_ = pulse.error();
  }
  // An existing host, pulse or PortAudio, stays as it is; PortAudio is opened only when there is
  // none, and unavailable_ is read only in that empty case.
  if (host_) return;
  auto portaudio = PortAudioHost::open(treatment_);
  if (portaudio) return replace(std::move(*portaudio), "portaudio");
  unavailable_ = portaudio.error();
}

Result<DeviceListing> SystemAudioHost::devices() {
  std::lock_guard guard(mutex_);
  // While a stream is open, neither choose nor the PortAudio fallback below may replace the host
  // its stream depends on.
  const bool idle = *open_ == 0;
  if (idle) choose();
  if (!host_) return fail(unavailable_);
  auto listing = host_->devices();
  if (!listing && idle && name_ == "pulse") {  // the sound server went away
    auto portaudio = PortAudioHost::open(treatment_);
    if (portaudio) {
      replace(std::move(*portaudio), "portaudio");
      listing = host_->devices();
    }
  }
  if (!listing) return listing;
  // Keys are tagged with the generation in force after any fallback above, so they match the host
  // that listed them.
  for (auto& info : listing->devices) info.device = tagged(info.device);
  for (auto* device : {&listing->default_input, &listing->default_output})
    if (*device) **device = tagged(**device);
  return listing;
}

Result<StreamConfig> SystemAudioHost::default_config(AudioDevice device, Direction direction) {
  std::lock_guard guard(mutex_);
  const auto own = untagged(device);
  if (!own) return fail(own.error());
  return host_->default_config(*own, direction);
}

template <class Handler>
Result<std::unique_ptr<AudioStream>> SystemAudioHost::build(AudioDevice device,
                                                            const StreamConfig& config,
                                                            std::unique_ptr<Handler> handler) {
  std::lock_guard guard(mutex_);
  const auto own = untagged(device);
  if (!own) return fail(own.error());
  Result<std::unique_ptr<AudioStream>> built = fail(kDeviceNotFound);
  if constexpr (std::is_same_v<Handler, InputHandler>)
    built = host_->build_input_stream(*own, config, std::move(handler));
  else
    built = host_->build_output_stream(*own, config, std::move(handler));
  if (!built) return built;
  ++*open_;
  return std::unique_ptr<AudioStream>(
      std::make_unique<CountedStream>(host_, std::move(*built), open_));
}

Result<std::unique_ptr<AudioStream>> SystemAudioHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  return build(device, config, std::move(handler));
}

Result<std::unique_ptr<AudioStream>> SystemAudioHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  return build(device, config, std::move(handler));
}

MonotonicTime SystemAudioHost::now() const noexcept { return monotonic_now(); }

std::string SystemAudioHost::current() const {
  std::lock_guard guard(mutex_);
  return name_;
}

AudioDevice SystemAudioHost::tagged(AudioDevice device) const {
  return {std::uint64_t{generation_} << kGenerationShift | device.key};
}

Result<AudioDevice> SystemAudioHost::untagged(AudioDevice device) const {
  if (!host_ || device.key >> kGenerationShift != generation_) return fail(kDeviceNotFound);
  return AudioDevice{device.key & ((std::uint64_t{1} << kGenerationShift) - 1)};
}

}  // namespace lyrafold
