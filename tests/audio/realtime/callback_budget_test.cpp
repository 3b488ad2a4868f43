// While the simulated host runs the engine's callbacks, count every heap call and every mutex
// lock on that thread: neither callback may make any. The heap and lock functions are replaced
// in this executable only.

#include <gtest/gtest.h>

#include "../engine_fixture.h"
#include "heap_and_lock_counter.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

struct Budget {
  long calls = 0;
  long allocations = 0;
  long locks = 0;
};

using heap_counter::allocations;
using heap_counter::counting;
using heap_counter::locks;

TEST(CallbackBudget, NeitherCallbackAllocatesOrLocks) {
  heap_counter::prepare();
  // The counters of the direction whose callback runs; only the driver thread counts.
  Budget budget[2];
  Direction running = Direction::output;
  auto options = studio(0.03);
  options.devices[1].input->config = {2, 44100, SampleFormat::i16};
  options.devices[0].output->config.format = SampleFormat::u16;
  options.before_callback = [&](Direction d) {
    running = d;
    allocations = 0;
    locks = 0;
    counting = true;
  };
  options.after_callback = [&](Direction) {
    counting = false;
    Budget& b = budget[running == Direction::input];
    ++b.calls;
    b.allocations += allocations.load();
    b.locks += locks.load();
  };
  TempHome home;
  EngineRun run(options, home, record_request(0, 3000, {{"a", 500, 2500}}, 30));
  run.inputs.source = write_source(home, "song.wav", test_signal(48000 * 4));
  auto result = run.run();
  ASSERT_TRUE(result.ok()) << result.error();
  const Budget& out = budget[0];
  const Budget& in = budget[1];
  EXPECT_GT(out.calls, 300);
  EXPECT_EQ(out.allocations, 0);
  EXPECT_EQ(out.locks, 0);
  EXPECT_GT(in.calls, 250);
  EXPECT_EQ(in.allocations, 0);
  EXPECT_EQ(in.locks, 0);
}

}  // namespace
}  // namespace lyrafold
