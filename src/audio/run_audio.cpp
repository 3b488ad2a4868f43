/*
 * Drives one engine run on the run thread. The playback feed is prepared at the chosen output
 * rate, and the streams are opened with callback states that post events into a shared queue and
 * captured samples into a ring. run_loop handles those events into a Capture (timestamp tables,
 * converted recording, live alignment) while publishing progress to the shared status. Once the
 * range is played and recorded, the streams are released and the losses gathered. The recording is
 * then either measured for latency or aligned and cut into scored takes for the lines no loss
 * touched.
 */
#include "audio/run_audio.h"

#include <cmath>
#include <new>
#include <system_error>
#include <tuple>

#include "audio/calibration.h"
#include "audio/converted_recording.h"
#include "audio/devices.h"
#include "audio/event_queue.h"
#include "audio/playback_buffer.h"
#include "audio/playback_fill.h"
#include "audio/run_gaps.h"
#include "audio/run_mode.h"
#include "audio/sample_ring.h"
#include "audio/stream_callbacks.h"
#include "audio/take_cutting.h"
#include "audio/take_score.h"
#include "audio_clock/live_alignment.h"
#include "audio_clock/timeline_gaps.h"
#include "audio_clock/timestamp_table.h"
#include "audio_codec/resample.h"

namespace lyrafold {
namespace {

// The loop waits at most this long per receive, so the stop flag, the deadlines, the overrun flag
// and the playback failure are rechecked at least every 100 ms even when no event arrives.
constexpr auto kReceiveTimeout = std::chrono::milliseconds(100);
constexpr double kEndMargin_s = 0.25;
// The run gives up after the scheduled delay plus the range plus this grace: a 30 s range starting
// 2 s from now ends the loop after 42 s, and run_audio then judges from the played position
// whether playback was cut short.
constexpr double kRunGrace_s = 10.0;
// Caps the recording at 380 s of input frames; at 48 kHz that is 18,240,000 frames.
constexpr double kMaxRecording_s = 380.0;
// The hosts give up a warm-up after a few seconds and say so; this long without any event at all
// means the device never answered.
constexpr double kFirstEventDeadline_s = 8.0;
// Captured samples the run thread may fall behind by: about ten seconds at 96 kHz.
constexpr std::size_t kRingSamples = std::size_t{1} << 20;
// A report this far off the frame count is a loss, as far as the alignment can tell.
constexpr double kGapTolerance_s = 0.01;

// Members go in reverse order: the input stream is released before the output stream.
struct Streams {
  std::unique_ptr<AudioStream> output;
  std::unique_ptr<AudioStream> input;
  // Resets input before output, matching the destructor order. run_audio calls this as soon as the
  // loop ends, so no callback runs while the capture is processed; the destructor's second call
  // then finds both pointers empty.
  void release() {
    input.reset();
    output.reset();
  }
  ~Streams() { release(); }
};

// What the run thread shares with the stream callbacks: the queue they post events into, the ring
// the input callback fills and the overrun flag either may set. input_rate and ring stay unset
// when the mode does not capture.
struct OpenRun {
  std::shared_ptr<EventQueue> queue;
  std::shared_ptr<SampleRing> ring;
  std::shared_ptr<std::atomic<bool>> overrun = std::make_shared<std::atomic<bool>>(false);
  Streams streams;
  std::shared_ptr<const PlaybackFeed> playback;  // still being filled while the run plays
  std::uint32_t output_rate = 0;
  std::uint32_t input_rate = 0;
};

// The run thread's own record of what the callbacks reported.
struct Capture {
  ConvertedRecording recording;  // mono, converted to 48 kHz as it arrives
  LiveAlignment alignment;       // of what is converted, as the tables settle
  std::vector<float> piece;      // one event's samples on their way from the ring
  TimestampTable input;
  TimestampTable output;
  std::vector<ClockSpan> dropouts;  // losses the hosts reported, on the run's clock
  // The first event's instant; every time in the tables and the dropouts is seconds since it.
  std::optional<StreamInstant> origin;
  // Output frame position of the latest played event, which decides when the range counts as
  // played.
  std::int64_t last_position = 0;
};

double seconds_between(MonotonicTime from, MonotonicTime to) {
  return std::chrono::duration<double>(to - from).count();
}

// The device the run plays on and the format it asks for.
struct Output {
  AudioDevice device;
  StreamConfig config;
};

// Chosen before the playback feed is started, because the feed is produced at this config's rate.
Result<Output> choose_output(const RunInputs& in) {
  AudioHost& host = *in.host;
  auto device = select_audio_device(host, Direction::output, in.request.output);
  if (!device) return std::move(device).take_error();
  auto config = host.default_config(*device, Direction::output);
  if (!config) return std::move(config).take_error();
  return Output{std::move(*device), *config};
}

// Opens the output stream without starting it, then opens and starts the input stream, and starts
// the output last. If any step fails, the streams already opened stay in run.streams and are
// released when the OpenRun goes away.
Status open_streams(const RunInputs& in, const RunMode& mode, const Output& output,
                    std::shared_ptr<const PlaybackFeed> playback, OpenRun& run) {
  AudioHost& host = *in.host;
  run.queue = EventQueue::create();
  run.output_rate = output.config.rate;
  OutputCallbackState out_state;
  out_state.playback = std::move(playback);
  out_state.scheduled_start = in.scheduled_start;
  out_state.rate = output.config.rate;
  out_state.channels = output.config.channels;
  out_state.producer = run.queue->producer();
  out_state.overrun = run.overrun;
  // The output callback reads time through the host, which in.host keeps alive for the run.
  out_state.clock = &host;
  auto out_stream = open_output_stream(host, output.device, output.config, std::move(out_state));
  if (!out_stream) return std::move(out_stream).take_error();
  run.streams.output = std::move(*out_stream);

  if (mode.captures) {
    auto input = select_audio_device(host, Direction::input, in.request.input);
    if (!input) return std::move(input).take_error();
    auto input_config = host.default_config(*input, Direction::input);
    if (!input_config) return std::move(input_config).take_error();
    run.input_rate = input_config->rate;
    // The input callback writes samples into this ring, and handle takes each event's frames back
    // out of it.
    run.ring = std::make_shared<SampleRing>(kRingSamples);
    InputCallbackState in_state{input_config->channels, run.queue->producer(), run.overrun,
                                run.ring};
    auto in_stream = open_input_stream(host, *input, *input_config, std::move(in_state));
    if (!in_stream) return std::move(in_stream).take_error();
    run.streams.input = std::move(*in_stream);
    if (auto started = run.streams.input->start(); !started) return started;
  }
  return run.streams.output->start();
}

void update_status(const RunInputs& in, auto&& change) {
  // A broken status lock leaves nobody to tell; the run goes on.
  (void)in.status->with([&](AudioStatus& status) { change(status); });
}

// Handles one event; an error ends the run.
Status handle(const RunInputs& in, const RunMode& mode, const OpenRun& run, AudioEvent& event,
              Capture& capture) {
  // Device loss and an unsettled warm-up end the run. Any other event sets the origin if this is
  // the first, so all times are relative to the first event.
  if (event.kind == AudioEvent::Kind::device_failed) return fail(kDeviceFailed);
  if (event.kind == AudioEvent::Kind::unsettled) return fail(kWarmUpFailed);
  if (!capture.origin) capture.origin = event.instant;
  const double time = clock_seconds(event.instant, *capture.origin);
  if (event.kind == AudioEvent::Kind::dropout) {
    capture.dropouts.push_back({time, time + event.seconds});
    return {};
  }
  if (event.kind == AudioEvent::Kind::played) {
    capture.last_position = event.position;
    capture.output.push_back({static_cast<double>(event.position), time});
    const double rate = static_cast<double>(run.output_rate);
    // Position 96,000 frames at 48 kHz with start_ms 10,000 gives 2,000 + 10,000 = 12,000 ms; an
    // event of 480 frames then gives written_ms 12,010.
    const double position_ms =
        static_cast<double>(event.position) / rate * 1000.0 + in.request.start_ms;
    update_status(in, [&](AudioStatus& s) {
      s.phase = mode.phase;
      s.position_ms = position_ms;
      s.heard_at_ns = event.instant.seconds * 1'000'000'000 + event.instant.nanoseconds;
      s.heard_ms = position_ms;
      s.written_ms = position_ms + static_cast<double>(event.frames) / rate * 1000.0;
    });
    return {};
  }
  // Any event that is not a dropout or played is treated as captured input. A negative frame count
  // is clamped to 0.
  const auto frames = static_cast<std::size_t>(std::max<std::int64_t>(event.frames, 0));
  const double limit = kMaxRecording_s * static_cast<double>(run.input_rate);
  // Checked before anything is appended, so an over-long recording fails without growing; at 44.1
  // kHz the limit is 16,758,000 frames.
  if (static_cast<double>(capture.recording.frames() + frames) > limit)
    return fail(kRecordingTooLong);
  capture.input.push_back({static_cast<double>(event.position), time});
  // The peak is taken over this event's frames before they are read into the piece.
  const float peak = run.ring->peak(frames);
  update_status(in, [&](AudioStatus& s) { s.peak = peak; });
  capture.piece.clear();
  run.ring->read(capture.piece, frames);
  capture.recording.append(capture.piece);
  // The alignment advances after every append, using the tables as they stand so far.
  capture.alignment.advance(capture.recording.converted(), capture.input, capture.output);
  return {};
}

// True once the range has been played, and in the capturing modes also recorded.
Result<bool> range_done(const RunMode& mode, const OpenRun& run, const Capture& capture) {
  const double output_rate = static_cast<double>(run.output_rate);
  // A 30 s range played at 48 kHz counts only once the position passes 30.25 s, i.e. 1,452,000
  // frames.
  if (static_cast<double>(capture.last_position) / output_rate <= mode.duration_s + kEndMargin_s)
    return false;
  if (!mode.captures) return true;
  if (capture.input.empty()) return false;
  const TimestampEntry& last = capture.input.back();
  // Estimates when the last recorded frame was captured: the newest input entry's time plus the
  // frames recorded since its position, divided by the input rate.
  const double recording_end =
      last.time + (static_cast<double>(capture.recording.frames()) - last.frame) /
                      static_cast<double>(run.input_rate);
  // Finds the clock time at which the range's last frame was played, interpolated from the output
  // table. Capture is done once the recording reaches that instant.
  auto playback_end =
      interpolate_timestamp(capture.output, mode.duration_s * output_rate, TimestampKey::frame);
  if (!playback_end) return std::move(playback_end).take_error();
  return recording_end >= *playback_end;
}

Status run_loop(const RunInputs& in, const RunMode& mode, OpenRun& run, Capture& capture,
                MonotonicTime started, double scheduled_delay_s) {
  const double timeout_s = scheduled_delay_s + mode.duration_s + kRunGrace_s;
  AudioEvent event;
  for (;;) {
    // A stop request ends the loop without error; run_audio then returns an empty result.
    if (in.stop->load()) return {};
    const double elapsed_s = seconds_between(started, in.host->now());
    // This deadline applies only while no event at all has arrived.
    if (!capture.origin && elapsed_s >= kFirstEventDeadline_s) return fail(kNoAnswer);
    // Running out of time is not an error here; run_audio checks afterwards whether the range was
    // played.
    if (elapsed_s >= timeout_s) return {};
    if (run.overrun->load()) return fail(kOverrun);
    if (auto failed = run.playback->failure()) return fail(*failed);
    const auto received = run.queue->receive(event, kReceiveTimeout);
    if (received == EventQueue::Wait::timeout) continue;
    if (received == EventQueue::Wait::disconnected) return fail(kDisconnected);
    if (auto handled = handle(in, mode, run, event, capture); !handled) return handled;
    auto done = range_done(mode, run, capture);
    if (!done) return std::move(done).take_error();
    if (*done) return {};
  }
}

// Everything the hosts reported or the tables show as lost, on the run's clock; the tables keep
// only the entries that move forward.
std::vector<ClockSpan> take_gaps(const RunInputs& in, const OpenRun& run, Capture& capture) {
  std::vector<ClockSpan> gaps = std::move(capture.dropouts);
  if (in.log)
    for (const ClockSpan& g : gaps)
      in.log("lost (stream saw it): at " + std::to_string(g.from) + " s for " +
             std::to_string((g.to - g.from) * 1000) + " ms");
  for (const auto& [table, rate, name] : {std::tuple{&capture.input, run.input_rate, "input"},
                                          std::tuple{&capture.output, run.output_rate, "output"}}) {
    auto found = timeline_gaps(*table, static_cast<double>(rate), kGapTolerance_s);
    if (in.log)
      for (const ClockSpan& g : found)
        in.log(std::string(name) + " timeline moved: between " + std::to_string(g.from) +
               " s and " + std::to_string(g.to) + " s (" + std::to_string(table->size()) +
               " entries)");
    gaps.insert(gaps.end(), found.begin(), found.end());
    *table = forward_entries(*table);
  }
  return gaps;
}

// The rest of the conversion to 48 kHz and of the alignment onto the playback range.
Result<std::vector<float>> aligned_recording(Capture& capture) {
  // Consumes both the recording and the alignment, so it can run only once per capture.
  auto at_48k = std::move(capture.recording).finish();
  if (!at_48k) return std::move(at_48k).take_error();
  return std::move(capture.alignment).finish(std::move(*at_48k), capture.input, capture.output);
}

// The lines no gap touches are cut and saved; the others are named in the sentence.
Result<RunResult> cut_untouched(const RunInputs& in, std::span<const float> aligned,
                                const OpenRun& run, const Capture& capture,
                                std::span<const ClockSpan> gaps, const SongSignals& song) {
  // Maps the gaps onto song positions through the pruned output table, then splits the lines. If
  // no line survives, the whole run fails with the sentence. Otherwise only the kept lines are
  // cut, and the sentence is returned as the refused text.
  auto song_gaps = gaps_in_song(gaps, capture.output, run.output_rate);
  if (!song_gaps) return std::move(song_gaps).take_error();
  const GapVerdict verdict = judge_lines(in.request, *song_gaps);
  if (verdict.kept.empty()) return fail(verdict.sentence);
  Request kept = in.request;
  kept.lines = verdict.kept;
  const ScoreSignals signals{song.guide, song.instrumental,
                             in.request.reference_pitch ? &*in.request.reference_pitch : nullptr,
                             &song.analysis};
  CorrelatorSets transforms;
  // cut_takes calls this once per take; each call borrows a correlator set through transforms.with
  // and scores the take's samples at its song start.
  const TakeScorer scorer = [&](const Take& take, std::span<const float> samples) {
    return transforms.with([&](CorrelatorSet& set) {
      return std::optional(score_take(samples, take.song_start_sample, signals, set));
    });
  };
  auto takes = cut_takes(kept, aligned, in.folders, &std::chrono::system_clock::now, scorer);
  if (!takes) return std::move(takes).take_error();
  return RunResult{std::move(*takes), std::nullopt, verdict.sentence};
}

}  // namespace

Result<RunResult> run_audio(const RunInputs& in) {
  const auto mode = run_mode(in.request);
  // run_mode rejects the request's range, so the run fails before anything is opened.
  if (!mode) return fail("Ungültiger Aufnahmebereich.");
  // Only record runs are scored; the fill is told whether to produce the song signals for that.
  const bool scores = in.request.mode == "record";
  auto fill = PlaybackFill::open(in.request, *mode, in.source, in.guide, scores);
  if (!fill) return std::move(fill).take_error();
  std::future<Result<SongSignals>> song_signals = (*fill)->signals();
  auto output = choose_output(in);
  if (!output) return std::move(output).take_error();
  auto playback = (*fill)->start(output->config.rate);
  if (!playback) return std::move(playback).take_error();
  // A stop requested while the playback was being prepared ends the run before any stream is
  // opened.
  if (in.stop->load()) return RunResult{};

  OpenRun run;
  run.playback = *playback;
  if (auto opened = open_streams(in, *mode, *output, std::move(*playback), run); !opened)
    return std::move(opened).take_error();
  const MonotonicTime started = in.host->now();
  // A scheduled start already in the past counts as no delay.
  const double scheduled_delay_s =
      in.scheduled_start ? std::max(0.0, seconds_between(started, *in.scheduled_start)) : 0.0;

  Capture capture;
  // Reserves the range plus 1 s of input frames: a 30 s range at 48 kHz reserves 1,488,000 frames.
  if (mode->captures)
    capture.recording = ConvertedRecording(
        run.input_rate, static_cast<std::size_t>((mode->duration_s + 1.0) * run.input_rate));
  // Meter runs capture only for the level display and are never aligned.
  if (mode->captures && in.request.mode != "meter")
    capture.alignment =
        LiveAlignment(run.input_rate, run.output_rate, range_samples(mode->duration_s));
  const Status looped = run_loop(in, *mode, run, capture, started, scheduled_delay_s);
  // Both streams are released before any error is reported or the capture is processed, so the
  // callbacks have stopped.
  run.streams.release();
  if (!looped) return Error{looped.error()};

  if (in.stop->load()) return RunResult{};
  // Catches, among others, the loop's timeout: played frames short of the range mean the device
  // stopped playing.
  if (static_cast<double>(capture.last_position) / static_cast<double>(run.output_rate) <
      mode->duration_s)
    return fail(kPlaybackInterrupted);
  if (!mode->captures || in.request.mode == "meter") return RunResult{};

  const std::vector<ClockSpan> gaps = take_gaps(in, run, capture);
  // Any loss during a calibration spoils the measurement, with no partial result.
  if (in.request.mode == "calibrate" && !gaps.empty()) return fail(kCalibrationGap);
  auto aligned = aligned_recording(capture);
  if (!aligned) return std::move(aligned).take_error();
  if (in.request.mode == "calibrate") {
    auto latency = measure_click_offset(*aligned);
    if (!latency) return std::move(latency).take_error();
    return RunResult{{}, *latency, {}};
  }
  // An invalid future gives an empty SongSignals; otherwise get() waits for the signals if they
  // are not yet ready.
  Result<SongSignals> song = song_signals.valid() ? song_signals.get() : SongSignals{};
  if (!song) return std::move(song).take_error();
  return cut_untouched(in, *aligned, run, capture, gaps, *song);
}

namespace {

// What the run thread says when something below it threw.
Result<RunResult> guarded_run(const RunInputs& in) noexcept {
  try {
    return run_audio(in);
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  } catch (const std::system_error& e) {
    return fail(e.what());  // the system's own description
  } catch (...) {
    return fail(kRunAborted);
  }
}

}  // namespace

void run_and_publish(const RunInputs& in) noexcept {
  auto result = guarded_run(in);
  // The stop flag is read after the run, so a stop requested during processing still yields the
  // stopped phase when the run succeeds.
  const bool stopped = in.stop->load();
  update_status(in, [&](AudioStatus& s) {
    s.running = false;
    if (!result) {
      s.error = result.error();
      s.phase = "Fehler";
      return;
    }
    s.takes = std::move(result->takes);
    s.latency_ms = result->latency_ms;
    // On success the error field carries the refused-lines sentence, which is empty when no line
    // was refused.
    s.error = std::move(result->refused);
    s.phase = stopped ? "Abgebrochen" : "Fertig";
  });
}

}  // namespace lyrafold
