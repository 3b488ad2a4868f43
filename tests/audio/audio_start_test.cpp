// audio_start's checks in their fixed order, every limit at and just past its edge; a refused
// start changes nothing. audio_devices answers from the host.

#include "audio/audio_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "audio/state_commands.h"
#include "audio/take_store.h"
#include "engine_fixture.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

// One row of ChecksEveryLimitInOrder: `change` edits a fresh valid_record(), and `refusal` is the
// error that start() must return.
struct StartCase {
  const char* name;
  std::function<void(Request&)> change;
  std::string refusal;  // empty: accepted
};

// The cases treat this as a record request spanning 0 to 4000 ms with one line "a" from 1000 to
// 2000 ms. Source "song" is the entry SetUp registers, so the unchanged request is accepted.
Request valid_record() {
  Request r = record_request(0, 4000, {{"a", 1000, 2000}});
  r.source = "song";
  return r;
}

// Line i runs from i to i+1 ms and every id is "l", so 2000 lines fit inside valid_record's range
// and repeated ids pass; 2001 lines then fail on the count alone.
std::vector<Line> many_lines(std::size_t n) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < n; ++i)
    lines.push_back({"l", static_cast<double>(i), static_cast<double>(i) + 1.0});
  return lines;
}

class AudioStart : public ::testing::Test {
 protected:
  // Registers "song" in state.prepared so that requests naming it find a source, and hands the
  // simulated host to state. The status written next gives start() a known snapshot to compare
  // against.
  void SetUp() override {
    host = std::make_shared<SimulatedHost>(studio());
    state.host = host;
    const auto song = write_source(home, "song.wav", test_signal(48000));
    (void)state.prepared.with([&](auto& p) { p["song"] = song; });
    // A previous run's results, which a refused start must leave readable.
    (void)state.status->with([](AudioStatus& s) {
      s.phase = "Fertig";
      s.error = "vorher";
      s.latency_ms = 12.5;
    });
  }
  // Serialises a copy of the whole status, so two calls compare every field at once.
  std::string status_json() {
    return to_json(*state.status->with([](const AudioStatus& s) { return s; })).dump();
  }
  // The refusal, or "" after an accepted start (which is then stopped and awaited).
  std::string start(const Request& r) {
    const std::string before = status_json();
    auto started = audio_start(state, r);
    if (!started) {
      EXPECT_EQ(status_json(), before) << "a refused start changed the status";
      return started.error();
    }
    // Stopping and waiting before the next case matters, because a start during a run is refused
    // with kAlreadyRunning, as RefusedWhileRunningAndTheRunGoesOn shows.
    audio_stop(state);
    wait_for_end(*state.status);
    return "";
  }

  TempHome home;
  AudioState state{home.folders()};
  std::shared_ptr<SimulatedHost> host;
};

TEST_F(AudioStart, ChecksEveryLimitInOrder) {
  const double nan = std::nan("");
  // Rows with two faults show which check wins: ids before mode, range before lines. The limits
  // are: delay from -363000 to 60000 ms, start at least -4000 ms, end at most 363000 ms, latency
  // accepted at -2000 and refused at 2000.1, guide gain 0 to 0.5, source gain 0 to 1, and no
  // not-a-number values. Lines number at most 2000, with ids of 1 to 64 bytes, and each line must
  // be non-empty and inside the range.
  const std::vector<StartCase> cases = {
      {"valid", [](Request&) {}, ""},
      {"braced upper-case user id",
       [](Request& r) { r.user_id = "{00000000-0000-4000-8000-0000000000A1}"; }, ""},
      {"user id", [](Request& r) { r.user_id = "nobody"; }, kBadAudioId},
      {"session id", [](Request& r) { r.session_id = ""; }, kBadAudioId},
      {"id before mode",
       [](Request& r) {
         r.user_id = "x";
         r.mode = "sing";
       },
       kBadAudioId},
      {"mode", [](Request& r) { r.mode = "Record"; }, kBadRange},
      {"delay -363000", [](Request& r) { r.delay_ms = -363000; }, ""},
      {"delay below", [](Request& r) { r.delay_ms = -363000.5; }, kBadRange},
      {"delay 60000", [](Request& r) { r.delay_ms = 60000; }, ""},
      {"delay above", [](Request& r) { r.delay_ms = 60000.5; }, kBadRange},
      {"delay not a number", [nan](Request& r) { r.delay_ms = nan; }, kBadRange},
      {"start -4000", [](Request& r) { r.start_ms = -4000; }, ""},
      {"start -4001", [](Request& r) { r.start_ms = -4001; }, kBadRange},
      {"start infinite", [](Request& r) { r.start_ms = -INFINITY; }, kBadRange},
      {"end 363000 (listen)",
       [](Request& r) {
         r.mode = "listen";
         r.end_ms = 363000;
       },
       ""},
      {"end 363000.5", [](Request& r) { r.end_ms = 363000.5; }, kBadRange},
      {"end equals start", [](Request& r) { r.end_ms = r.start_ms; }, kBadRange},
      {"latency -2000", [](Request& r) { r.latency_ms = -2000; }, ""},
      {"latency 2000.1", [](Request& r) { r.latency_ms = 2000.1; }, kBadRange},
      {"gain 0.5", [](Request& r) { r.guide_gain = 0.5f; }, ""},
      {"gain 0.5001", [](Request& r) { r.guide_gain = 0.5001f; }, kBadRange},
      {"gain negative", [](Request& r) { r.guide_gain = -0.001f; }, kBadRange},
      {"gain not a number", [](Request& r) { r.guide_gain = std::nanf(""); }, kBadRange},
      {"source gain 0", [](Request& r) { r.source_gain = 0; }, ""},
      {"source gain 1.0001", [](Request& r) { r.source_gain = 1.0001; }, kBadRange},
      {"source gain not a number", [nan](Request& r) { r.source_gain = nan; }, kBadRange},
      {"range before lines",
       [](Request& r) {
         r.end_ms = 400000;
         r.lines.clear();
       },
       kBadRange},
      {"no lines", [](Request& r) { r.lines.clear(); }, kBadLines},
      {"2000 lines", [](Request& r) { r.lines = many_lines(2000); }, ""},
      {"2001 lines", [](Request& r) { r.lines = many_lines(2001); }, kBadLines},
      {"id of 64 bytes", [](Request& r) { r.lines[0].id = std::string(64, 'x'); }, ""},
      {"id of 65 bytes", [](Request& r) { r.lines[0].id = std::string(65, 'x'); }, kBadLines},
      {"empty id", [](Request& r) { r.lines[0].id = ""; }, kBadLines},
      {"line before the range",
       [](Request& r) {
         r.start_ms = 2000;
         r.lines = {{"a", 1000, 3000}};
       },
       kBadLines},
      {"line from -2000 at -2000",
       [](Request& r) {
         r.start_ms = -2000;
         r.lines = {{"a", -2000, 0}};
       },
       ""},
      {"empty line",
       [](Request& r) {
         r.lines = {{"a", 1000, 1000}};
       },
       kBadLines},
      {"line past the end",
       [](Request& r) {
         r.lines = {{"a", 1000, 4000.5}};
       },
       kBadLines},
      {"line start not a number",
       [nan](Request& r) {
         r.lines = {{"a", nan, 2000}};
       },
       kBadLines},
      {"second line bad",
       [](Request& r) {
         r.lines.push_back({"", 2000, 3000});
       },
       kBadLines},
      {"listen does not check lines",
       [](Request& r) {
         // 2001 lines would fail a record start; listen skips the line checks.
         r.mode = "listen";
         r.lines = many_lines(2001);
       },
       ""},
      {"unknown source", [](Request& r) { r.source = "gone"; }, kPrepareAgain},
      {"unknown guide", [](Request& r) { r.guide = "gone"; }, kPrepareAgain},
      {"listen plays the guide too",
       [](Request& r) {
         r.mode = "listen";
         r.guide = "gone";
       },
       kPrepareAgain},
      {"record without source", [](Request& r) { r.source.reset(); }, kSourceMissing},
      {"listen without source",
       [](Request& r) {
         r.mode = "listen";
         r.source.reset();
       },
       kSourceMissing},
      {"preview without source",
       [](Request& r) {
         r.mode = "preview";
         r.source.reset();
       },
       kTakeMissing},
      {"preview of no id", [](Request& r) { r.mode = "preview"; }, kBadAudioId},
      {"preview of an unknown take",
       [](Request& r) {
         // Here the source holds kSession, a valid id with no take; with "song" the row above
         // fails as no valid id.
         r.mode = "preview";
         r.source = kSession;
       },
       kTakeNotFound},
      {"meter needs no source",
       [](Request& r) {
         r.mode = "meter";
         r.source.reset();
       },
       ""},
      {"listen scheduled 59 s ahead",
       [](Request& r) {
         r.mode = "listen";
         r.scheduled = true;
         r.delay_ms = 59000;
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = valid_record();
    c.change(r);
    EXPECT_EQ(start(r), c.refusal);
  }
  // Accepted starts were stopped and refused ones must open nothing, so no stream may remain open
  // after the whole table.
  EXPECT_EQ(host->open_streams(), 0u);
}

TEST_F(AudioStart, RefusedWhileRunningAndTheRunGoesOn) {
  Request listen = valid_record();
  listen.mode = "listen";
  std::string refusal;
  // Runs at 0.5 on the simulated host's clock, while the listen run started below is in progress.
  host->at(0.5, [&] { refusal = audio_start(state, valid_record()).error(); });
  ASSERT_TRUE(audio_start(state, listen).ok());
  const AudioStatus end = wait_for_end(*state.status);
  // The refused start must neither end nor fail the running listen: it still finishes with phase
  // "Fertig" and no error.
  EXPECT_EQ(refusal, kAlreadyRunning);
  EXPECT_EQ(end.phase, "Fertig");
  EXPECT_EQ(end.error, "");
}

TEST_F(AudioStart, FullAudioDirectoryRefusesEveryMode) {
  // A sparse file: its size counts, its blocks do not exist.
  const auto big = home.audio() / "cache-big.audio";
  { std::ofstream(big).put('x'); }
  // One byte over kAudioQuotaBytes; both modes tried below must be refused with kQuotaFull.
  std::filesystem::resize_file(big, kAudioQuotaBytes + 1);
  for (const char* mode : {"record", "meter"}) {
    Request r = valid_record();
    r.mode = mode;
    EXPECT_EQ(start(r), kQuotaFull) << mode;
  }
  std::filesystem::resize_file(big, kAudioQuotaBytes - 200000);  // room for the takes' files
  EXPECT_EQ(start(valid_record()), "");
}

TEST_F(AudioStart, ScheduledInstantOutsideTheClockIsRefused) {
  auto options = studio();
  // Starts the clock near the top of its int64 range; a start 2000 ms ahead is then expected to be
  // refused as outside it.
  options.clock_start = MonotonicTime(std::numeric_limits<std::int64_t>::max() - 1'000'000'000);
  // Replaces the SetUp host in state only; the fixture's `host` member still points to the old
  // one.
  state.host = std::make_shared<SimulatedHost>(options);
  Request r = valid_record();
  r.mode = "listen";
  r.scheduled = true;
  r.delay_ms = 2000;
  EXPECT_EQ(start(r), kRevealInvalid);
}

// `startAtMs` names the start on the engine's clock, whenever the command arrives; it is held to
// the delay's range.
TEST_F(AudioStart, ScheduledStartGivenOnTheEngineClock) {
  Request r = valid_record();
  r.mode = "listen";
  r.scheduled = true;
  r.delay_ms = 0;
  const double now_ms = audio_clock(state).value();
  // 61000 and -364000 ms each lie 1000 ms past the limits of 60000 and -363000 ms.
  for (const double ahead_ms : {61000.0, -364000.0}) {
    r.start_at_ms = now_ms + ahead_ms;
    EXPECT_EQ(start(r), kRevealInvalid) << ahead_ms;
  }
  r.start_at_ms = now_ms + 2000;
  ASSERT_TRUE(audio_start(state, r).ok());
  wait_for_end(*state.status);
  // The stream starts at once; its first frame is heard 5 ms later (the simulated latency), so
  // the song's first frame is frame 2 s − 5 ms of what was played.
  const auto played = host->played();
  const auto first = std::find_if(played.begin(), played.end(), [](float x) { return x != 0; });
  ASSERT_NE(first, played.end());
  // At 48000 frames per second, 2 s is 96000 frames and the 5 ms latency is 240 frames, so the
  // first non-zero sample is expected near frame 95760, within 2.
  EXPECT_NEAR(static_cast<double>(first - played.begin()), 96000 - 240, 2);
}

TEST_F(AudioStart, WithoutAnAudioSystemNothingStarts) {
  state.host.reset();
  EXPECT_EQ(start(valid_record()), kNoAudioSystem);
  EXPECT_EQ(audio_devices(state).error(), kNoAudioSystem);
  EXPECT_EQ(audio_clock(state).error(), kNoAudioSystem);
}

}  // namespace
}  // namespace lyrafold
