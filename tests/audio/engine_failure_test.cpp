// Every way a run can fail ends with its own message and leaves no stream open.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "audio/devices.h"
#include "audio_clock/align.h"
#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

// One fault: name labels the trace, arrange edits the studio options and the request before the
// run, and message is the error the run must end with.
struct FailureCase {
  const char* name;
  std::function<void(SimulatedHostOptions&, Request&)> arrange;
  std::string message;
};

TEST(EngineFailure, EachFaultEndsTheRunWithItsMessage) {
  const std::vector<FailureCase> cases = {
      {"headphones removed", [](auto& o, auto&) { o.devices[0].output->fail_after_s = 1.0; },
       kDeviceFailed},
      {"microphone removed", [](auto& o, auto&) { o.devices[1].input->fail_after_s = 2.0; },
       kDeviceFailed},
      {"microphone starts 1.5 s late",
       [](auto& o, auto&) { o.devices[1].input->start_delay_s = 1.5; },
       "Das Mikrofon hat den Aufnahmebereich nicht vollständig erfasst."},
      {"one input buffer of 21 ms lost in the only line",
       [](auto& o, auto&) {
         // 1024-frame buffers at 48000 Hz last about 21 ms, and buffer 40 starts at frame 40960,
         // about 0.85 s, so the loss refuses the request's only line.
         o.devices[1].input->buffer_frames = 1024;
         o.devices[1].input->drop_buffer = 40;
       },
       "Aussetzer bei 0:00 — Zeile 1 bitte neu aufnehmen."},
      {"headphones never settle",
       [](auto& o, auto&) { o.devices[0].output->unsettled_after_s = 5.0; }, kWarmUpFailed},
      {"no stream ever answers",
       [](auto& o, auto&) {
         // Both streams stop calling back from the first moment, so neither ever answers.
         o.devices[0].output->stall_after_s = 0.0;
         o.devices[1].input->stall_after_s = 0.0;
       },
       kNoAnswer},
      {"playback stops", [](auto& o, auto&) { o.devices[0].output->stall_after_s = 1.0; },
       kPlaybackInterrupted},
      {"cut end past the track",
       [](auto&, Request& r) {
         // The 150 ms latency correction and a line ending at 3800 ms of a 4000 ms run push the
         // line's cut end past the recorded audio.
         r.latency_ms = 150;
         r.lines = {{"late", 3000, 3800}};
       },
       "Aufnahmeende fehlt nach Latenzkorrektur. Bitte erneut aufnehmen."},
      {"no default microphone", [](auto& o, auto&) { o.default_input.reset(); }, kNoDefaultDevice},
      {"named headphones gone", [](auto&, Request& r) { r.output = "USB"; }, kDeviceGone},
      {"two microphones of one name",
       [](auto& o, Request& r) {
         // A copy of the microphone makes "Mikrofon" name two input devices.
         o.devices.push_back(o.devices[1]);
         r.input = "Mikrofon";
       },
       kDuplicateDeviceName},
      {"32-bit integer output",
       [](auto& o, auto&) { o.devices[0].output->config.format = SampleFormat::i32; },
       kOutputFormatUnsupported},
      {"64-bit float microphone",
       [](auto& o, auto&) { o.devices[1].input->config.format = SampleFormat::f64; },
       kInputFormatUnsupported},
      {"microphone cannot be built",
       [](auto& o, auto&) { o.devices[1].input->build_error = "Gerät belegt."; },
       "Mikrofon nicht verfügbar: Gerät belegt."},
      {"headphones cannot be built",
       [](auto& o, auto&) { o.devices[0].output->build_error = "Gerät belegt."; },
       "Kopfhörer nicht verfügbar: Gerät belegt."},
      {"headphones do not start",
       [](auto& o, auto&) { o.devices[0].output->start_error = "Start verweigert."; },
       "Start verweigert."},
      {"enumeration fails", [](auto& o, auto&) { o.enumeration_error = "Dienst antwortet nicht."; },
       "Dienst antwortet nicht."},
  };
  // Each case gets its own home and the same base run: a 20 ms round trip, a 0 to 4000 ms record
  // request with one line and 20 ms latency, over a 5 s source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    auto options = studio(0.02);
    Request request = record_request(0, 4000, {{"a", 1000, 2000}}, 20);
    c.arrange(options, request);
    EngineRun run(options, home, request);
    run.inputs.source = write_source(home, "song.wav", test_signal(48000 * 5));
    auto result = run.run();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.message);
    // Whatever failed, every stream is closed and nothing was written to the audio folder.
    EXPECT_EQ(run.host->open_streams(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(home.audio()));
  }
}

TEST(EngineFailure, UndecodableSourceOrGuideEndsWithTheDecoderMessage) {
  TempHome home;
  const auto garbage = home.root() / "garbage.mp3";
  std::ofstream(garbage) << "this is not audio at all";
  const auto good = write_source(home, "good.wav", test_signal(48000 * 5));
  // Decoding the garbage file directly gives the decoder's message, which each run must repeat
  // whichever of source and guide is bad.
  auto decoder_message = decode_audio_file(garbage);
  ASSERT_FALSE(decoder_message.ok());
  struct Pair {
    std::filesystem::path source, guide;
  };
  for (const Pair& p : {Pair{garbage, good}, Pair{good, garbage}, Pair{garbage, garbage}}) {
    EngineRun run(studio(), home, record_request(0, 4000, {{"a", 1000, 2000}}));
    run.inputs.source = p.source;
    run.inputs.guide = p.guide;
    auto result = run.run();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), decoder_message.error());
    EXPECT_EQ(run.host->open_streams(), 0u);
  }
}

// The run thread is held back (the status lock is taken from outside) while the host keeps
// calling back without waiting for it: the queue fills and the run reports the overrun.
TEST(EngineFailure, HeldBackRunThreadOverruns) {
  TempHome home;
  auto options = studio();
  // The simulated host calls back without waiting for the run thread, so a run thread held back
  // lets events pile up in the queue.
  options.wait_for_run_thread = false;
  options.speed = 0;
  EngineRun run(options, home, record_request(0, 4000, {{"a", 1000, 2000}}));
  run.inputs.source = write_source(home, "song.wav", test_signal(48000 * 5));
  // finished ends the holder's wait if the run returns before the simulated clock passes 1010 s.
  std::atomic<bool> finished{false};
  std::thread holder([&] {
    (void)run.inputs.status->with([&](AudioStatus&) {
      // 512 events at 100 buffers per second and stream: well past them after 10 s.
      while (run.host->now() < std::chrono::seconds(1010) && !finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  // The short real-time sleep lets the holder take the status lock before the run starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto result = run.run();
  // Set only after the run returned, so the status lock stays held for as long as the overrun
  // needs.
  finished = true;
  holder.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kOverrun);
  EXPECT_EQ(run.host->open_streams(), 0u);
}

}  // namespace
}  // namespace lyrafold
