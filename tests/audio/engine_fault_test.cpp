// Faults that must not cost the singer more than they touch: a loss keeps the lines it did not
// reach, a throw on the run thread ends the run with a sentence instead of the app, a buffer of
// the wrong format is silenced and reported, and the app's end waits for a run being saved.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "audio/audio_start.h"
#include "audio/state_commands.h"
#include "audio/stream_callbacks.h"
#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

TEST(EngineFault, ALossRefusesTheLineItTouchesAndKeepsTheOthersAligned) {
  TempHome home;
  auto options = studio(0.02);
  options.devices[1].input->buffer_frames = 1024;
  options.devices[1].input->drop_buffer = 40;  // 21 ms lost at 0.85 s
  const auto song = test_signal(48000 * 9);
  EngineRun run(options, home,
                record_request(0, 8000, {{"a", 1000, 2000, 4}, {"b", 5000, 7000, 5}}, 20));
  run.inputs.source = write_source(home, "song.wav", song);
  run_and_publish(run.inputs);
  const AudioStatus end = *run.inputs.status->with([](const AudioStatus& s) { return s; });
  EXPECT_FALSE(end.running);
  EXPECT_EQ(end.phase, "Fertig");
  EXPECT_EQ(end.error, "Aussetzer bei 0:00 — Zeile 4 bitte neu aufnehmen.");
  ASSERT_EQ(end.takes.size(), 1u);
  const Take& take = end.takes[0];
  EXPECT_EQ(take.line_id, "b");
  // After the loss the take still holds the song at its position (the loopback's 20 ms are
  // removed by the latency offset).
  const auto samples = read_take_samples(home, take);
  const double lag = best_lag(samples, song, take.song_start_sample, 4800, samples.size() - 9600);
  EXPECT_NEAR(lag, 0.0, 0.05);
}

Request one_second_meter() {
  Request meter;
  meter.mode = "meter";
  meter.user_id = kUser;
  meter.session_id = kSession;
  meter.end_ms = 1000;
  return meter;
}

// A host whose listing throws on the run thread, as an allocation or the system can.
class ThrowingHost final : public AudioHost {
 public:
  explicit ThrowingHost(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  Result<DeviceListing> devices() override {
    thrower_();
    return DeviceListing{};
  }
  Result<StreamConfig> default_config(AudioDevice, Direction) override { return fail("-"); }
  Result<std::unique_ptr<AudioStream>> build_input_stream(AudioDevice, const StreamConfig&,
                                                          std::unique_ptr<InputHandler>) override {
    return fail("-");
  }
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice, const StreamConfig&, std::unique_ptr<OutputHandler>) override {
    return fail("-");
  }
  MonotonicTime now() const noexcept override { return MonotonicTime{}; }

 private:
  std::function<void()> thrower_;
};

TEST(EngineFault, AThrowOnTheRunThreadEndsTheRunWithASentenceAndFreesTheStatus) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string message;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, kOutOfMemory},
      {"system refusal",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what()},
      {"anything else", [] { throw std::runtime_error("x"); }, kRunAborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    AudioState state{home.folders()};
    state.host = std::make_shared<ThrowingHost>(c.thrower);
    const Request meter = one_second_meter();
    ASSERT_TRUE(audio_start(state, meter).ok());
    const AudioStatus end = wait_for_end(*state.status);
    EXPECT_FALSE(end.running);
    EXPECT_EQ(end.phase, "Fehler");
    EXPECT_EQ(end.error, c.message);
    // The status is free for the next run.
    EXPECT_TRUE(audio_start(state, meter).ok());
    wait_for_end(*state.status);
  }
}

TEST(EngineFault, ABufferOfAnotherFormatIsSilencedAndEndsTheRun) {
  auto queue = EventQueue::create();
  OutputCallbackState out;
  out.playback = PlaybackFeed::whole({std::vector<float>(100, 0.5f)});
  out.rate = 48000;
  out.channels = 2;
  out.producer = queue->producer();
  auto overrun = std::make_shared<std::atomic<bool>>(false);
  out.overrun = overrun;
  OutputAdapter<float> output(std::move(out));
  std::vector<std::int16_t> device(64, 1234);  // what the device held before
  output.render(std::span<std::int16_t>(device), {}, {});
  EXPECT_EQ(device, std::vector<std::int16_t>(64, 0));
  AudioEvent event;
  ASSERT_EQ(queue->receive(event, std::chrono::milliseconds(0)), EventQueue::Wait::event);
  EXPECT_EQ(event.kind, AudioEvent::Kind::device_failed);

  InputAdapter<float> input({1, queue->producer(), overrun, std::make_shared<SampleRing>(64), 0});
  const std::vector<std::int16_t> captured(32, 7);
  input.captured(std::span<const std::int16_t>(captured), {});
  ASSERT_EQ(queue->receive(event, std::chrono::milliseconds(0)), EventQueue::Wait::event);
  EXPECT_EQ(event.kind, AudioEvent::Kind::device_failed);
}

TEST(EngineFault, TheAppsEndStopsTheRunAndWaitsForIt) {
  TempHome home;
  AudioState state{home.folders()};
  auto options = studio();
  options.speed = 1.0;  // a run in real time: still going when the app ends
  state.host = std::make_shared<SimulatedHost>(options);
  const Request meter = one_second_meter();
  ASSERT_TRUE(audio_start(state, meter).ok());
  EXPECT_TRUE(stop_audio_run(state, std::chrono::seconds(30)));
  const AudioStatus end = *state.status->with([](const AudioStatus& s) { return s; });
  EXPECT_FALSE(end.running);
  EXPECT_EQ(end.phase, "Abgebrochen");
}

}  // namespace
}  // namespace lyrafold
