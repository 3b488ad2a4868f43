#include "audio/pulse_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "audio/instant_line.h"
#include "audio/monotonic.h"
#include "audio/realtime_priority.h"

namespace lyrafold {
namespace {

constexpr pa_usec_t kTimingPeriod_us = 10'000;
// The singer does not hear themselves through the app and the round trip is measured and
// removed, so a long playback buffer costs no alignment: it only has to outlast a busy machine
// (the server's own thread renders late, then drains the buffer in one go). Large requests keep
// the sink's own share small (the server gives it what the requests leave of the buffer): a sink
// that renders long blocks hands its monitor coarse timing.
constexpr double kPlaybackBuffer_s = 0.25;
constexpr double kPlaybackRequest_s = 0.1;
constexpr double kRecordFragment_s = 0.02;
// A stream whose instants have not settled by then gives up its warm-up and says so.
constexpr double kWarmUpDeadline_s = 5.0;
// How long the server takes to receive what is written once the hole is noticed.
constexpr double kHoleTail_s = 0.01;

double seconds_of(const struct timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

class PulseStream final : public AudioStream {
 public:
  PulseStream(std::shared_ptr<PulseConnection> connection, const PulseDevice& device,
              const StreamConfig& config, PulseHandler handler, InstantTreatment treatment)
      : connection_(std::move(connection)),
        handler_(std::move(handler)),
        config_(config),
        monitor_(device.monitor),
        frame_bytes_(config.channels * (config.format == SampleFormat::i16 ? 2u : 4u)),
        line_({.rate = static_cast<double>(config.rate), .treatment = treatment}),
        warm_up_(connection_->gate()) {}

  ~PulseStream() override {
    {
      auto held = connection_->lock();
      release_locked();
    }
    handler_ = {};
  }

  Status build(const PulseDevice& device);
  Status start() override;

 private:
  bool output() const { return std::holds_alternative<std::unique_ptr<OutputHandler>>(handler_); }
  StreamHandler& handler() {
    if (output()) return *std::get<std::unique_ptr<OutputHandler>>(handler_);
    return *std::get<std::unique_ptr<InputHandler>>(handler_);
  }
  void release_locked();
  void on_state();
  void on_write(std::size_t bytes);
  void on_read();
  void on_timing();
  void on_tick();
  void on_underflow();
  void check_warm_up();

  static void state_cb(pa_stream*, void* self) { static_cast<PulseStream*>(self)->on_state(); }
  static void write_cb(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseStream*>(self)->on_write(bytes);
  }
  static void read_cb(pa_stream*, std::size_t, void* self) {
    static_cast<PulseStream*>(self)->on_read();
  }
  static void underflow_cb(pa_stream*, void* self) {
    static_cast<PulseStream*>(self)->on_underflow();
  }
  // Input the server had to drop moves the timeline: the next outliers are a jump.
  static void overflow_cb(pa_stream*, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    stream->line_.expect_jump();
    if (stream->released_)
      stream->handler().dropout(instant_at(stream->line_.instant(stream->frames_)), 0);
  }
  static void timing_cb(pa_stream*, int success, void* self) {
    auto* stream = static_cast<PulseStream*>(self);
    finish(stream->timing_op_);
    if (success) stream->on_timing();
  }
  // A pending request must never call back into a released stream.
  static void finish(pa_operation*& op, bool cancel = false) {
    if (!op) return;
    if (cancel) pa_operation_cancel(op);
    pa_operation_unref(op);
    op = nullptr;
  }
  static void tick_cb(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseStream*>(self)->on_tick();
  }
  static void done_cb(pa_stream*, int, void* self) {
    static_cast<PulseStream*>(self)->connection_->signal();
  }

  std::shared_ptr<PulseConnection> connection_;
  PulseHandler handler_;
  StreamConfig config_;
  bool monitor_;
  std::size_t frame_bytes_;
  pa_stream* stream_ = nullptr;
  pa_time_event* timer_ = nullptr;
  pa_operation* timing_op_ = nullptr;
  InstantLine line_;
  WarmUp warm_up_;
  bool released_ = false;
  double requested_s_ = 0;           // when the pending timing request was sent
  double frames_ = 0;                // frames written (output) or read (input) so far
  double started_s_ = 0;             // when the stream was started
  std::optional<double> hole_from_;  // output: the frame where the buffer ran dry
  bool raised_ = false;              // the mainloop thread asked for real-time scheduling
  bool gave_up_ = false;             // the warm-up deadline passed
  bool started_ = false;             // failures before start are build errors, not stream errors
  bool failed_ = false;
  bool closing_ = false;
};

Status PulseStream::build(const PulseDevice& device) {
  auto held = connection_->lock();
  if (!connection_->ready()) return fail(connection_->last_error());
  pa_sample_spec spec{};
  spec.format = config_.format == SampleFormat::i16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
  spec.rate = config_.rate;
  spec.channels = static_cast<std::uint8_t>(config_.channels);
  pa_channel_map map{};
  pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  stream_ =
      pa_stream_new(connection_->context(), output() ? "Wiedergabe" : "Aufnahme", &spec, &map);
  if (!stream_) return fail(connection_->last_error());
  pa_stream_set_state_callback(stream_, state_cb, this);

  const auto target = static_cast<std::uint32_t>(pa_usec_to_bytes(
      static_cast<pa_usec_t>((output() ? kPlaybackBuffer_s : kRecordFragment_s) * 1e6), &spec));
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = output() ? target : static_cast<std::uint32_t>(-1);
  // No pre-buffering: if the buffer runs dry the stream keeps its timeline and what comes late is
  // skipped, so the instants stay true and the hole is reported where it was.
  attr.prebuf = output() ? 0 : static_cast<std::uint32_t>(-1);
  attr.minreq = output() ? static_cast<std::uint32_t>(pa_usec_to_bytes(
                               static_cast<pa_usec_t>(kPlaybackRequest_s * 1e6), &spec))
                         : static_cast<std::uint32_t>(-1);
  attr.fragsize = output() ? static_cast<std::uint32_t>(-1) : target;
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                     PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC);
  int connected = 0;
  if (output()) {
    pa_stream_set_write_callback(stream_, write_cb, this);
    pa_stream_set_underflow_callback(stream_, underflow_cb, this);
    connected =
        pa_stream_connect_playback(stream_, device.name.c_str(), &attr, flags, nullptr, nullptr);
  } else {
    pa_stream_set_read_callback(stream_, read_cb, this);
    pa_stream_set_overflow_callback(stream_, overflow_cb, this);
    connected = pa_stream_connect_record(stream_, device.name.c_str(), &attr, flags);
  }
  if (connected < 0) return fail(connection_->last_error());
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) return {};
    if (!PA_STREAM_IS_GOOD(state)) return fail(connection_->last_error());
    connection_->wait();
  }
}

Status PulseStream::start() {
  auto held = connection_->lock();
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
    return fail("Audio-Stream nicht bereit: " + connection_->last_error());
  if (!connection_->wait(pa_stream_cork(stream_, 0, done_cb, this)))
    return fail("Audio-Stream startet nicht: " + connection_->last_error());
  started_ = true;
  started_s_ = monotonic_seconds();
  timer_ = pa_context_rttime_new(connection_->context(), pa_rtclock_now() + kTimingPeriod_us,
                                 tick_cb, this);
  return {};
}

void PulseStream::release_locked() {
  closing_ = true;
  if (timer_) {
    connection_->api()->time_free(timer_);
    timer_ = nullptr;
  }
  finish(timing_op_, true);
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
  pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseStream::on_state() {
  connection_->signal();
  const pa_stream_state_t state = pa_stream_get_state(stream_);
  if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && started_ && !closing_ &&
      !failed_) {
    failed_ = true;
    handler().failed();
  }
}

void PulseStream::on_tick() {
  if (closing_ || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  if (!raised_) {
    raised_ = true;
    (void)raise_audio_thread();  // the callbacks run on this thread; without a grant it runs as is
  }
  check_warm_up();
  if (!timing_op_) {
    requested_s_ = monotonic_seconds();
    timing_op_ = pa_stream_update_timing_info(stream_, timing_cb, this);
  }
  const pa_usec_t now = pa_rtclock_now();
  pa_context_rttime_restart(connection_->context(), timer_, now + kTimingPeriod_us);
}

void PulseStream::check_warm_up() {
  if (released_ || gave_up_ || monotonic_seconds() - started_s_ < kWarmUpDeadline_s) return;
  // Without any report the device never answered: the engine's own deadline tells that apart.
  if (!line_.anchored()) return;
  gave_up_ = true;
  handler().unsettled();
}

// The buffer ran dry: the stream played on in silence. Reported once the hole closes (the next
// write), from where the written audio ended to about now.
void PulseStream::on_underflow() {
  if (!released_ || hole_from_) return;
  const std::int64_t index = pa_stream_get_underflow_index(stream_);
  hole_from_ =
      index >= 0 ? static_cast<double>(index) / static_cast<double>(frame_bytes_) : frames_;
}

void PulseStream::on_timing() {
  if (closing_ || !stream_) return;
  const pa_timing_info* info = pa_stream_get_timing_info(stream_);
  if (!info) return;
  const double round_trip = monotonic_seconds() - requested_s_;
  const double stamp = seconds_of(info->timestamp) - realtime_minus_monotonic();
  if (output()) {
    if (!info->playing || info->read_index_corrupt || info->read_index < 0) return;
    const double frame = static_cast<double>(info->read_index) / static_cast<double>(frame_bytes_);
    line_.observe(frame, stamp + static_cast<double>(info->sink_usec) * 1e-6, round_trip);
    released_ = warm_up_.released(line_.settled());
  } else {
    // Until the first frames arrive the reports place them a fragment off (the sink is still
    // draining what it held before the stream came): they would start the line on a false
    // anchor and a later jump.
    if (info->write_index_corrupt || info->write_index <= 0) return;
    const double frame = static_cast<double>(info->write_index) / static_cast<double>(frame_bytes_);
    // The source output's own buffer is left out: near zero at this fragment size, and its
    // reported value, sampled apart from the timing information, swings by whole fragments.
    double captured = stamp - static_cast<double>(info->source_usec) * 1e-6;
    // A monitor hands over what its sink is about to play.
    if (monitor_) captured += static_cast<double>(info->sink_usec) * 1e-6;
    line_.observe(frame, captured, round_trip);
    released_ = warm_up_.released(line_.settled());
  }
}

void PulseStream::on_write(std::size_t bytes) {
  auto& handler = *std::get<std::unique_ptr<OutputHandler>>(handler_);
  if (hole_from_) {
    const double from = line_.instant(*hole_from_);
    handler.dropout(instant_at(from), std::max(0.0, monotonic_seconds() + kHoleTail_s - from));
    hole_from_.reset();
  }
  while (bytes >= frame_bytes_) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) return;
    size -= size % frame_bytes_;
    if (released_) {
      const StreamInstant now = instant_at(monotonic_seconds());
      const StreamInstant playback = instant_at(line_.instant(frames_));
      if (config_.format == SampleFormat::i16)
        handler.render(std::span<std::int16_t>(static_cast<std::int16_t*>(data), size / 2), now,
                       playback);
      else
        handler.render(std::span<float>(static_cast<float*>(data), size / 4), now, playback);
    } else {
      std::memset(data, 0, size);
    }
    if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    frames_ += static_cast<double>(size / frame_bytes_);
    bytes -= size;
  }
}

void PulseStream::on_read() {
  auto& handler = *std::get<std::unique_ptr<InputHandler>>(handler_);
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (pa_stream_peek(stream_, &data, &size) < 0) return;
    if (size == 0) return;
    if (data && released_) {
      const StreamInstant capture = instant_at(line_.instant(frames_));
      if (config_.format == SampleFormat::i16)
        handler.captured(
            std::span<const std::int16_t>(static_cast<const std::int16_t*>(data), size / 2),
            capture);
      else
        handler.captured(std::span<const float>(static_cast<const float*>(data), size / 4),
                         capture);
    }
    // A hole (no data) still counts, so the instants stay true; the engine hears of the loss.
    if (!data && released_)
      handler.dropout(instant_at(line_.instant(frames_)),
                      static_cast<double>(size / frame_bytes_) / config_.rate);
    frames_ += static_cast<double>(size / frame_bytes_);
    pa_stream_drop(stream_);
  }
}

}  // namespace

Result<std::unique_ptr<AudioStream>> build_pulse_stream(std::shared_ptr<PulseConnection> connection,
                                                        const PulseDevice& device,
                                                        const StreamConfig& config,
                                                        PulseHandler handler,
                                                        InstantTreatment treatment) {
  auto stream = std::make_unique<PulseStream>(std::move(connection), device, config,
                                              std::move(handler), treatment);
  if (auto built = stream->build(device); !built) return std::move(built).take_error();
  return std::unique_ptr<AudioStream>(std::move(stream));
}

}  // namespace lyrafold
