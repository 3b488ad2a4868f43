#include "audio/portaudio_host.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>

#include "audio/instant_line.h"
#include "audio/monotonic.h"
#include "audio/warm_up_gate.h"

namespace lyrafold {
namespace {

constexpr double kWarmUp_s = 1.5;       // capture instants are off by up to half a second before
constexpr double kStallSlack_s = 0.04;  // a callback this much later than its buffer: a dropout
// Through ALSA's pulse plugin the reported delay comes from libpulse's interpolating clock: it
// wanders by several samples per second on both streams alike, so the line follows it closely.
constexpr std::size_t kReportWindow = 64;

std::string describe(PaError error) { return Pa_GetErrorText(error); }

const PaDeviceInfo* info_of(AudioDevice device) {
  if (device.key >= static_cast<std::uint64_t>(std::max(0, Pa_GetDeviceCount()))) return nullptr;
  return Pa_GetDeviceInfo(static_cast<PaDeviceIndex>(device.key));
}

int channels_of(const PaDeviceInfo& info, Direction direction) {
  return direction == Direction::input ? info.maxInputChannels : info.maxOutputChannels;
}

using PortHandler = std::variant<std::unique_ptr<InputHandler>, std::unique_ptr<OutputHandler>>;

class PortStream final : public AudioStream {
 public:
  PortStream(const StreamConfig& config, PortHandler handler, WarmUpGate& gate,
             InstantTreatment treatment)
      : handler_(std::move(handler)),
        config_(config),
        line_({.rate = static_cast<double>(config.rate),
               .min_warm_s = kWarmUp_s,
               .treatment = treatment,
               .window = kReportWindow}),
        warm_up_(gate) {}

  ~PortStream() override {
    stopping_ = true;
    if (stream_) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  Status open(AudioDevice device) {
    PaStreamParameters params{};
    params.device = static_cast<PaDeviceIndex>(device.key);
    params.channelCount = config_.channels;
    params.sampleFormat = config_.format == SampleFormat::f32   ? paFloat32
                          : config_.format == SampleFormat::i16 ? paInt16
                                                                : paInt16;
    const PaDeviceInfo* info = info_of(device);
    if (!info) return fail("Audiogerät nicht gefunden.");
    params.suggestedLatency =
        output() ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    const PaError opened =
        Pa_OpenStream(&stream_, output() ? nullptr : &params, output() ? &params : nullptr,
                      config_.rate, kPortAudioBufferFrames, paNoFlag, callback, this);
    if (opened != paNoError) {
      stream_ = nullptr;
      return fail(describe(opened));
    }
    Pa_SetStreamFinishedCallback(stream_, finished);
    return {};
  }

  Status start() override {
    const PaError started = Pa_StartStream(stream_);
    if (started != paNoError) return fail(describe(started));
    return {};
  }

 private:
  bool output() const { return std::holds_alternative<std::unique_ptr<OutputHandler>>(handler_); }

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

  PortHandler handler_;
  StreamConfig config_;
  PaStream* stream_ = nullptr;
  InstantLine line_;
  WarmUp warm_up_;
  bool released_ = false;
  double frames_ = 0;
  double last_arrival_s_ = -1;
  double last_reported_s_ = -1;
  std::atomic<bool> stopping_{false};
};

// PortAudio's stream clock is mapped onto the monotonic clock through its own "now" of the
// callback, so the conversion holds whatever clock a platform's PortAudio runs on.
void PortStream::observe(double now_s, double stream_now, double reported, unsigned long frames,
                         PaStreamCallbackFlags flags) {
  const double duration = static_cast<double>(frames) / static_cast<double>(config_.rate);
  if (last_arrival_s_ >= 0 && released_ &&
      (now_s - last_arrival_s_ > duration + kStallSlack_s ||
       (flags & (paInputOverflow | paOutputUnderflow)) != 0))
    line_.dropout();
  last_arrival_s_ = now_s;

  double instant = reported != 0 && stream_now != 0 ? reported - stream_now + now_s : 0;
  const double expected_step = duration;
  const bool rising = last_reported_s_ < 0 || instant > last_reported_s_;
  const bool plausible =
      last_reported_s_ < 0 ||
      std::abs((instant - last_reported_s_) - expected_step) < expected_step * 0.5 + 0.002;
  if (instant != 0 && rising && plausible) line_.observe(frames_, instant);
  if (instant != 0) last_reported_s_ = instant;
  released_ = warm_up_.released(line_.settled());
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

Result<std::unique_ptr<AudioStream>> build(AudioDevice device, const StreamConfig& config,
                                           PortHandler handler, WarmUpGate& gate,
                                           InstantTreatment treatment) {
  auto stream = std::make_unique<PortStream>(config, std::move(handler), gate, treatment);
  if (auto opened = stream->open(device); !opened) return std::move(opened).take_error();
  return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace

Result<std::unique_ptr<PortAudioHost>> PortAudioHost::open(InstantTreatment treatment) {
  const PaError initialised = Pa_Initialize();
  if (initialised != paNoError) return fail(describe(initialised));
  return std::unique_ptr<PortAudioHost>(new PortAudioHost(treatment));
}

PortAudioHost::~PortAudioHost() { Pa_Terminate(); }

Result<std::vector<AudioDevice>> PortAudioHost::devices() {
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return fail(describe(count));
  std::vector<AudioDevice> devices;
  for (PaDeviceIndex i = 0; i < count; ++i) devices.push_back({static_cast<std::uint64_t>(i)});
  return devices;
}

bool PortAudioHost::offers(AudioDevice device, Direction direction) {
  const PaDeviceInfo* info = info_of(device);
  return info && channels_of(*info, direction) > 0;
}

std::optional<std::string> PortAudioHost::name(AudioDevice device) {
  const PaDeviceInfo* info = info_of(device);
  if (!info || !info->name) return std::nullopt;
  return std::string(info->name);
}

std::optional<AudioDevice> PortAudioHost::default_device(Direction direction) {
  const PaDeviceIndex index =
      direction == Direction::input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  if (index == paNoDevice || index < 0) return std::nullopt;
  return AudioDevice{static_cast<std::uint64_t>(index)};
}

// PortAudio has no native sample format: it converts, so float is the device's format here.
Result<StreamConfig> PortAudioHost::default_config(AudioDevice device, Direction direction) {
  const PaDeviceInfo* info = info_of(device);
  if (!info || channels_of(*info, direction) <= 0) return fail("Audiogerät nicht gefunden.");
  return StreamConfig{static_cast<std::uint16_t>(std::min(channels_of(*info, direction), 2)),
                      static_cast<std::uint32_t>(info->defaultSampleRate), SampleFormat::f32};
}

Result<std::unique_ptr<AudioStream>> PortAudioHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  return build(device, config, std::move(handler), gate_, treatment_);
}

Result<std::unique_ptr<AudioStream>> PortAudioHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  return build(device, config, std::move(handler), gate_, treatment_);
}

MonotonicTime PortAudioHost::now() const noexcept { return monotonic_now(); }

}  // namespace lyrafold
