#include "audio/portaudio_host.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/instant_line.h"
#include "audio/monotonic.h"
#include "audio/warm_up_gate.h"

namespace lyrafold {
namespace {

constexpr double kWarmUp_s = 1.5;  // capture instants are off by up to half a second before
// An output callback later than its buffer by this much, or by half the stream's own latency if
// that is more, found the device without audio: a dropout. A late input callback loses nothing by
// itself: the samples wait, and what the device drops it flags or its instants show.
constexpr double kStallSlack_s = 0.04;
// Playback buffer as the sound-server host keeps it: with the default "high" latency of ALSA's
// pulse plugin (35 ms) playback ran dry whenever the machine was busy for a moment.
constexpr double kOutputBuffer_s = 0.25;
// A callback that follows its predecessor within this share of a buffer is catching up in a
// burst: the plugin stamps it from the latency figure of the burst's start.
constexpr double kBurstShare = 0.5;
// A stream whose instants have not settled by then gives up its warm-up and says so.
constexpr double kWarmUpDeadline_s = 5.0;
// Through ALSA's pulse plugin the reported delay comes from libpulse's interpolating clock: it
// wanders by several samples per second on both streams alike, so the line follows it closely.
constexpr std::size_t kReportWindow = 64;
constexpr const char* kDeviceNotFound = "Audiogerät nicht gefunden.";

std::string describe(PaError error) { return Pa_GetErrorText(error); }

}  // namespace

// Device keys carry the generation of the enumeration that handed them out, so a key from before
// a rescan that changed the devices never opens whatever device now has its index.
struct PortAudioLibrary {
  std::mutex mutex;
  bool initialised = false;
  std::size_t open_streams = 0;
  std::uint16_t generation = 0;
  std::vector<std::string> identities;  // of the devices as this generation enumerated them

  ~PortAudioLibrary() {
    if (initialised) Pa_Terminate();
  }

  // With `mutex` held. Starts PortAudio afresh unless a stream is open.
  Status rescan() {
    if (open_streams > 0 && initialised) return {};
    if (initialised) Pa_Terminate();
    const PaError started = Pa_Initialize();
    initialised = started == paNoError;
    if (!initialised) return fail(describe(started));
    std::vector<std::string> now;
    for (PaDeviceIndex i = 0; i < std::max(0, Pa_GetDeviceCount()); ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      now.push_back(info && info->name ? std::to_string(info->hostApi) + "/" + info->name : "");
    }
    if (now != identities) ++generation;
    identities = std::move(now);
    return {};
  }

  AudioDevice key_of(PaDeviceIndex index) const {
    return {std::uint64_t{generation} << 32 | static_cast<std::uint32_t>(index)};
  }

  // With `mutex` held: the device of a key of the current generation, or nothing.
  const PaDeviceInfo* info_of(AudioDevice device) const {
    if (!initialised || device.key >> 32 != generation) return nullptr;
    const auto index = device.key & 0xFFFF'FFFFu;
    if (index >= static_cast<std::uint64_t>(std::max(0, Pa_GetDeviceCount()))) return nullptr;
    return Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(index));
  }
};

namespace {

int channels_of(const PaDeviceInfo& info, Direction direction) {
  return direction == Direction::input ? info.maxInputChannels : info.maxOutputChannels;
}

using PortHandler = std::variant<std::unique_ptr<InputHandler>, std::unique_ptr<OutputHandler>>;

class PortStream final : public AudioStream {
 public:
  PortStream(std::shared_ptr<PortAudioLibrary> library, const StreamConfig& config,
             PortHandler handler, WarmUpGate& gate, InstantTreatment treatment)
      : library_(std::move(library)),
        handler_(std::move(handler)),
        config_(config),
        line_({.rate = static_cast<double>(config.rate),
               .min_warm_s = kWarmUp_s,
               .treatment = treatment,
               .window = kReportWindow}),
        warm_up_(gate) {}

  ~PortStream() override {
    stopping_ = true;
    if (!stream_) return;
    std::lock_guard guard(library_->mutex);
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    --library_->open_streams;
  }

  // With the library's lock held.
  Status open(AudioDevice device) {
    PaStreamParameters params{};
    params.channelCount = config_.channels;
    params.sampleFormat = config_.format == SampleFormat::f32   ? paFloat32
                          : config_.format == SampleFormat::i16 ? paInt16
                                                                : paInt16;
    const PaDeviceInfo* info = library_->info_of(device);
    if (!info) return fail(kDeviceNotFound);
    params.device = static_cast<PaDeviceIndex>(device.key & 0xFFFF'FFFFu);
    // Robustness over latency: the round trip is measured and removed, and the singer does not
    // hear themselves through the app.
    params.suggestedLatency = output() ? std::max(kOutputBuffer_s, info->defaultHighOutputLatency)
                                       : info->defaultHighInputLatency;
    const PaError opened =
        Pa_OpenStream(&stream_, output() ? nullptr : &params, output() ? &params : nullptr,
                      config_.rate, kPortAudioBufferFrames, paNoFlag, callback, this);
    if (opened != paNoError) {
      stream_ = nullptr;
      return fail(describe(opened));
    }
    Pa_SetStreamFinishedCallback(stream_, finished);
    if (const PaStreamInfo* opened_info = Pa_GetStreamInfo(stream_))
      stall_slack_s_ = std::max(
          kStallSlack_s, 0.5 * (output() ? opened_info->outputLatency : opened_info->inputLatency));
    ++library_->open_streams;
    return {};
  }

  Status start() override {
    std::lock_guard guard(library_->mutex);
    const PaError started = Pa_StartStream(stream_);
    if (started != paNoError) return fail(describe(started));
    return {};
  }

 private:
  bool output() const { return std::holds_alternative<std::unique_ptr<OutputHandler>>(handler_); }
  StreamHandler& handler() {
    if (output()) return *std::get<std::unique_ptr<OutputHandler>>(handler_);
    return *std::get<std::unique_ptr<InputHandler>>(handler_);
  }

  static int callback(const void* in, void* out, unsigned long frames,
                      const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags,
                      void* self) {
    static_cast<PortStream*>(self)->on_buffer(in, out, frames, *time, flags);
    return paContinue;
  }
  static void finished(void* self) {
    auto* stream = static_cast<PortStream*>(self);
    if (!stream->stopping_) {
      if (stream->output())
        std::get<std::unique_ptr<OutputHandler>>(stream->handler_)->failed();
      else
        std::get<std::unique_ptr<InputHandler>>(stream->handler_)->failed();
    }
  }

  void on_buffer(const void* in, void* out, unsigned long frames,
                 const PaStreamCallbackTimeInfo& time, PaStreamCallbackFlags flags);
  void observe(double now_s, double stream_now, double reported, unsigned long frames,
               PaStreamCallbackFlags flags);

  std::shared_ptr<PortAudioLibrary> library_;
  PortHandler handler_;
  StreamConfig config_;
  PaStream* stream_ = nullptr;
  InstantLine line_;
  WarmUp warm_up_;
  bool released_ = false;
  double frames_ = 0;
  double last_arrival_s_ = -1;
  double last_reported_s_ = -1;
  double stall_slack_s_ = kStallSlack_s;
  double first_arrival_s_ = -1;
  bool gave_up_ = false;  // the warm-up deadline passed
  std::atomic<bool> stopping_{false};
};

// PortAudio's stream clock is mapped onto the monotonic clock through its own "now" of the
// callback, so the conversion holds whatever clock a platform's PortAudio runs on.
void PortStream::observe(double now_s, double stream_now, double reported, unsigned long frames,
                         PaStreamCallbackFlags flags) {
  const double duration = static_cast<double>(frames) / static_cast<double>(config_.rate);
  const double since_last = last_arrival_s_ >= 0 ? now_s - last_arrival_s_ : duration;
  if (last_arrival_s_ >= 0 && released_ &&
      ((output() && since_last > duration + stall_slack_s_) ||
       (flags & (paInputOverflow | paOutputUnderflow)) != 0))
    line_.dropout();
  last_arrival_s_ = now_s;

  double instant = reported != 0 && stream_now != 0 ? reported - stream_now + now_s : 0;
  const double expected_step = duration;
  const bool rising = last_reported_s_ < 0 || instant > last_reported_s_;
  const bool plausible =
      last_reported_s_ < 0 ||
      std::abs((instant - last_reported_s_) - expected_step) < expected_step * 0.5 + 0.002;
  if (instant != 0 && rising && plausible)
    line_.observe(frames_, instant, 0, since_last < kBurstShare * duration);
  if (instant != 0) last_reported_s_ = instant;
  released_ = warm_up_.released(line_.settled());
  if (first_arrival_s_ < 0) first_arrival_s_ = now_s;
  if (!released_ && !gave_up_ && line_.anchored() &&
      now_s - first_arrival_s_ >= kWarmUpDeadline_s) {
    gave_up_ = true;
    handler().unsettled();
  }
}

void PortStream::on_buffer(const void* in, void* out, unsigned long frames,
                           const PaStreamCallbackTimeInfo& time, PaStreamCallbackFlags flags) {
  const double now_s = monotonic_seconds();
  const std::size_t samples = frames * config_.channels;
  if (output()) {
    observe(now_s, time.currentTime, time.outputBufferDacTime, frames, flags);
    auto& handler = *std::get<std::unique_ptr<OutputHandler>>(handler_);
    if (released_) {
      const StreamInstant callback = instant_at(now_s);
      const StreamInstant playback = instant_at(line_.instant(frames_));
      if (config_.format == SampleFormat::i16)
        handler.render(std::span<std::int16_t>(static_cast<std::int16_t*>(out), samples), callback,
                       playback);
      else
        handler.render(std::span<float>(static_cast<float*>(out), samples), callback, playback);
    } else if (config_.format == SampleFormat::i16) {
      std::fill_n(static_cast<std::int16_t*>(out), samples, std::int16_t{0});
    } else {
      std::fill_n(static_cast<float*>(out), samples, 0.0f);
    }
  } else {
    observe(now_s, time.currentTime, time.inputBufferAdcTime, frames, flags);
    auto& handler = *std::get<std::unique_ptr<InputHandler>>(handler_);
    if (released_ && in) {
      const StreamInstant capture = instant_at(line_.instant(frames_));
      if (config_.format == SampleFormat::i16)
        handler.captured(
            std::span<const std::int16_t>(static_cast<const std::int16_t*>(in), samples), capture);
      else
        handler.captured(std::span<const float>(static_cast<const float*>(in), samples), capture);
    }
  }
  frames_ += static_cast<double>(frames);
}

Result<std::unique_ptr<AudioStream>> build(std::shared_ptr<PortAudioLibrary> library,
                                           AudioDevice device, const StreamConfig& config,
                                           PortHandler handler, WarmUpGate& gate,
                                           InstantTreatment treatment) {
  std::lock_guard guard(library->mutex);
  auto stream = std::make_unique<PortStream>(library, config, std::move(handler), gate, treatment);
  if (auto opened = stream->open(device); !opened) return std::move(opened).take_error();
  return std::unique_ptr<AudioStream>(std::move(stream));
}

// PortAudio has no native sample format: it converts, so float is the device's format here.
std::optional<StreamConfig> config_of(const PaDeviceInfo& info, Direction direction) {
  const int channels = channels_of(info, direction);
  if (channels <= 0) return std::nullopt;
  return StreamConfig{static_cast<std::uint16_t>(std::min(channels, 2)),
                      static_cast<std::uint32_t>(info.defaultSampleRate), SampleFormat::f32};
}

}  // namespace

Result<std::unique_ptr<PortAudioHost>> PortAudioHost::open(InstantTreatment treatment) {
  auto library = std::make_shared<PortAudioLibrary>();
  {
    std::lock_guard guard(library->mutex);
    if (auto started = library->rescan(); !started) return std::move(started).take_error();
  }
  return std::unique_ptr<PortAudioHost>(new PortAudioHost(std::move(library), treatment));
}

PortAudioHost::~PortAudioHost() = default;

Result<DeviceListing> PortAudioHost::devices() {
  std::lock_guard guard(library_->mutex);
  if (auto fresh = library_->rescan(); !fresh) return std::move(fresh).take_error();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return fail(describe(count));
  DeviceListing listing;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    listing.devices.push_back(
        {library_->key_of(i), info->name ? std::optional<std::string>(info->name) : std::nullopt,
         config_of(*info, Direction::input), config_of(*info, Direction::output)});
  }
  for (const auto& [index, target] :
       {std::pair{Pa_GetDefaultInputDevice(), &listing.default_input},
        std::pair{Pa_GetDefaultOutputDevice(), &listing.default_output}})
    if (index != paNoDevice && index >= 0) *target = library_->key_of(index);
  return listing;
}

Result<StreamConfig> PortAudioHost::default_config(AudioDevice device, Direction direction) {
  std::lock_guard guard(library_->mutex);
  const PaDeviceInfo* info = library_->info_of(device);
  const auto config = info ? config_of(*info, direction) : std::nullopt;
  if (!config) return fail(kDeviceNotFound);
  return *config;
}

Result<std::unique_ptr<AudioStream>> PortAudioHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  return build(library_, device, config, std::move(handler), gate_, treatment_);
}

Result<std::unique_ptr<AudioStream>> PortAudioHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  return build(library_, device, config, std::move(handler), gate_, treatment_);
}

MonotonicTime PortAudioHost::now() const noexcept { return monotonic_now(); }

}  // namespace lyrafold
