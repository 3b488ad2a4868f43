#pragma once
// The engine's stream callbacks and the stream adapters that carry them: the adapter fixed by the
// stream's sample format converts, the callback state decides what is played and queues the
// events. Nothing here locks, waits or logs; the output side never allocates, the input side
// allocates its one mono block per buffer.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "audio/audio_host.h"
#include "audio/event_queue.h"
#include "audio/sample_convert.h"
#include "audio_codec/channel_data.h"

namespace lyrafold {

struct OutputCallbackState {
  ChannelData playback;  // at the output rate; owned by the output callback from here on
  std::optional<MonotonicTime> scheduled_start;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  EventProducer producer;
  std::shared_ptr<std::atomic<bool>> overrun;
  const AudioHost* clock = nullptr;  // its `now` is the process's monotonic clock
  std::int64_t position = 0;         // output frames; negative before a scheduled start
  bool first_callback = true;
};

struct InputCallbackState {
  std::uint16_t channels = 0;
  EventProducer producer;
  std::shared_ptr<std::atomic<bool>> overrun;
};

// Playback position of the first buffer: how far the moment it is heard lies past the scheduled
// start, in output frames (negative: before it).
std::int64_t scheduled_position(MonotonicTime now, StreamInstant callback, StreamInstant playback,
                                MonotonicTime scheduled_start, std::uint32_t rate) noexcept;

// A lost device reaches the run thread as an event like any other.
inline void report_device_failed(EventProducer& producer) noexcept {
  AudioEvent event{AudioEvent::Kind::device_failed, {}, 0, {}};
  (void)producer.try_push(event);
}

// Sum of one frame's converted samples divided by the channel count, in 32-bit float.
template <class T>
float mono_of_frame(const T* frame, std::uint16_t channels) {
  float sum = 0.0f;
  for (std::uint16_t c = 0; c < channels; ++c) sum += sample_to_float(frame[c]);
  return sum / static_cast<float>(channels);
}

template <class T>
class OutputAdapter final : public OutputHandler {
 public:
  explicit OutputAdapter(OutputCallbackState state) : s_(std::move(state)) {}

  void render(OutputSamples samples, StreamInstant callback,
              StreamInstant playback) noexcept override {
    auto* out = std::get_if<std::span<T>>(&samples);
    if (out == nullptr || s_.channels == 0) return;
    if (s_.first_callback) {
      s_.first_callback = false;
      if (s_.scheduled_start)
        s_.position =
            scheduled_position(s_.clock->now(), callback, playback, *s_.scheduled_start, s_.rate);
    }
    AudioEvent played{AudioEvent::Kind::played, playback, s_.position, {}};
    if (!s_.producer.try_push(played)) s_.overrun->store(true, std::memory_order_relaxed);
    const std::size_t frames = out->size() / s_.channels;
    T* frame = out->data();
    for (std::size_t f = 0; f < frames; ++f, frame += s_.channels, ++s_.position) {
      if (s_.position < 0) {
        std::fill_n(frame, s_.channels, silence_sample<T>());
        continue;
      }
      const auto at = static_cast<std::size_t>(s_.position);
      for (std::size_t j = 0; j < s_.channels; ++j) {
        const auto& channel = s_.playback[std::min(j, s_.playback.size() - 1)];
        frame[j] = float_to_sample<T>(at < channel.size() ? channel[at] : 0.0f);
      }
    }
  }

  void failed() noexcept override { report_device_failed(s_.producer); }
  std::size_t backlog() const noexcept override { return s_.producer.backlog(); }

 private:
  OutputCallbackState s_;
};

template <class T>
class InputAdapter final : public InputHandler {
 public:
  explicit InputAdapter(InputCallbackState state) : s_(std::move(state)) {}

  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    auto* in = std::get_if<std::span<const T>>(&samples);
    if (in == nullptr || s_.channels == 0) return;
    const std::size_t frames = in->size() / s_.channels;
    AudioEvent event{AudioEvent::Kind::captured, capture, 0, {}};
    try {
      event.block.resize(frames);
    } catch (...) {
      s_.overrun->store(true, std::memory_order_relaxed);  // lost audio is never silent
      return;
    }
    const T* frame = in->data();
    for (std::size_t f = 0; f < frames; ++f, frame += s_.channels)
      event.block[f] = mono_of_frame(frame, s_.channels);
    if (!s_.producer.try_push(event)) s_.overrun->store(true, std::memory_order_relaxed);
  }

  void failed() noexcept override { report_device_failed(s_.producer); }
  std::size_t backlog() const noexcept override { return s_.producer.backlog(); }

 private:
  InputCallbackState s_;
};

}  // namespace lyrafold
