#pragma once
// The engine's stream callbacks and the stream adapters that carry them: the adapter fixed by the
// stream's sample format converts, the callback state decides what is played and queues the
// events. Nothing here locks, waits, logs or allocates: captured samples go to a preallocated
// ring, the events only say where they are.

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
#include "audio/playback_feed.h"
#include "audio/sample_convert.h"
#include "audio/sample_ring.h"
#include "audio_codec/channel_data.h"

namespace lyrafold {

struct OutputCallbackState {
  // At the output rate; its frames below ready() are final. Frames of the range not ready yet
  // play as silence and count as lost.
  std::shared_ptr<const PlaybackFeed> playback;
  std::optional<MonotonicTime> scheduled_start;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  EventProducer producer;
  std::shared_ptr<std::atomic<bool>> overrun;
  const AudioHost* clock = nullptr;  // its `now` is the process's monotonic clock
  std::int64_t position = 0;         // output frames; negative before a scheduled start
  bool first_callback = true;
  bool format_failed = false;  // a buffer of another sample format came; reported once
};

struct InputCallbackState {
  std::uint16_t channels = 0;
  EventProducer producer;
  std::shared_ptr<std::atomic<bool>> overrun;
  std::shared_ptr<SampleRing> ring;  // mono samples at the input rate, read by the run thread
  std::int64_t frames = 0;           // frames captured so far
  bool format_failed = false;
};

// Playback position of the first buffer: how far the moment it is heard lies past the scheduled
// start, in output frames (negative: before it).
std::int64_t scheduled_position(MonotonicTime now, StreamInstant callback, StreamInstant playback,
                                MonotonicTime scheduled_start, std::uint32_t rate) noexcept;

// A lost device, a warm-up that never settled and lost audio reach the run thread as events like
// any other; if the queue is full, the overrun flag ends the run instead.
inline void report(EventProducer& producer, std::atomic<bool>& overrun, AudioEvent event) noexcept {
  if (!producer.try_push(event)) overrun.store(true, std::memory_order_relaxed);
}

// Handler calls every adapter answers alike.
inline void report_device_failed(EventProducer& producer, std::atomic<bool>& overrun) noexcept {
  report(producer, overrun, {AudioEvent::Kind::device_failed, {}, 0, 0, 0});
}
inline void report_unsettled(EventProducer& producer, std::atomic<bool>& overrun) noexcept {
  report(producer, overrun, {AudioEvent::Kind::unsettled, {}, 0, 0, 0});
}
inline void report_dropout(EventProducer& producer, std::atomic<bool>& overrun, StreamInstant at,
                           double seconds) noexcept {
  report(producer, overrun, {AudioEvent::Kind::dropout, at, 0, 0, seconds});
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
    if (out == nullptr || s_.channels == 0) {
      // Never leave the device buffer as it was: it would reach the headphones as noise.
      silence(samples);
      if (!s_.format_failed) report_device_failed(s_.producer, *s_.overrun);
      s_.format_failed = true;
      return;
    }
    if (s_.first_callback) {
      s_.first_callback = false;
      if (s_.scheduled_start)
        s_.position =
            scheduled_position(s_.clock->now(), callback, playback, *s_.scheduled_start, s_.rate);
    }
    const std::size_t frames = out->size() / s_.channels;
    report(s_.producer, *s_.overrun,
           {AudioEvent::Kind::played, playback, s_.position, static_cast<std::int64_t>(frames), 0});
    const PlaybackFeed& feed = *s_.playback;
    const std::size_t ready = feed.channels() == 0 ? 0 : feed.ready();
    bool starved = false;
    T* frame = out->data();
    for (std::size_t f = 0; f < frames; ++f, frame += s_.channels, ++s_.position) {
      const auto at = static_cast<std::size_t>(s_.position);
      if (s_.position < 0 || at >= ready) {
        starved = starved || (s_.position >= 0 && at < feed.length());
        std::fill_n(frame, s_.channels, silence_sample<T>());
        continue;
      }
      for (std::size_t j = 0; j < s_.channels; ++j)
        frame[j] = float_to_sample<T>(feed.channel(std::min(j, feed.channels() - 1))[at]);
    }
    // The filling thread fell behind the playhead: what the singer heard had holes.
    if (starved)
      report_dropout(s_.producer, *s_.overrun, playback,
                     static_cast<double>(frames) / static_cast<double>(s_.rate));
  }

  void failed() noexcept override { report_device_failed(s_.producer, *s_.overrun); }
  void unsettled() noexcept override { report_unsettled(s_.producer, *s_.overrun); }
  void dropout(StreamInstant at, double seconds) noexcept override {
    report_dropout(s_.producer, *s_.overrun, at, seconds);
  }
  std::size_t backlog() const noexcept override { return s_.producer.backlog(); }
  bool behind(std::size_t frames) const noexcept override {
    const auto end = std::min(s_.position + static_cast<std::int64_t>(frames),
                              static_cast<std::int64_t>(s_.playback->length()));
    return end > 0 && static_cast<std::size_t>(end) > s_.playback->ready();
  }

 private:
  static void silence(OutputSamples samples) noexcept {
    std::visit(
        [](auto span) {
          using Sample = std::remove_cv_t<typename decltype(span)::element_type>;
          std::fill(span.begin(), span.end(), silence_sample<Sample>());
        },
        samples);
  }

  OutputCallbackState s_;
};

template <class T>
class InputAdapter final : public InputHandler {
 public:
  explicit InputAdapter(InputCallbackState state) : s_(std::move(state)) {}

  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    auto* in = std::get_if<std::span<const T>>(&samples);
    if (in == nullptr || s_.channels == 0) {
      if (!s_.format_failed) report_device_failed(s_.producer, *s_.overrun);
      s_.format_failed = true;
      return;
    }
    const std::size_t frames = in->size() / s_.channels;
    const T* first = in->data();
    const bool written = s_.ring->write(
        frames, [&](std::size_t f) { return mono_of_frame(first + f * s_.channels, s_.channels); });
    if (!written) {
      s_.overrun->store(true, std::memory_order_relaxed);  // lost audio is never silent
      return;
    }
    report(s_.producer, *s_.overrun,
           {AudioEvent::Kind::captured, capture, s_.frames, static_cast<std::int64_t>(frames), 0});
    s_.frames += static_cast<std::int64_t>(frames);
  }

  void failed() noexcept override { report_device_failed(s_.producer, *s_.overrun); }
  void unsettled() noexcept override { report_unsettled(s_.producer, *s_.overrun); }
  void dropout(StreamInstant at, double seconds) noexcept override {
    report_dropout(s_.producer, *s_.overrun, at, seconds);
  }
  std::size_t backlog() const noexcept override { return s_.producer.backlog(); }

 private:
  InputCallbackState s_;
};

}  // namespace lyrafold
