// The engine's callbacks on the real sound server's threads (private server): a record run on the
// loopback, with every handler call counted. Inside them nothing may touch the heap or a mutex;
// the sound server's own client code around them is not ours to count.

#include <gtest/gtest.h>

#include "../engine_fixture.h"
#include "audio/pulse_host.h"
#include "heap_and_lock_counter.h"

namespace lyrafold {
namespace {

using namespace testing_engine;

// Running totals for one stream direction. The fields are atomics because the sound server's
// callback threads add to them, and the test thread reads them once run_audio has returned.
struct Budget {
  std::atomic<long> calls{0};
  std::atomic<long> allocations{0};
  std::atomic<long> locks{0};
};

// Counts what the wrapped handler does during each data callback.
template <class Call>
void counted(Budget& budget, Call&& call) {
  // The heap_counter counters are zeroed before each call, so a call adds only its own work.
  // Counting is switched off before the totals are added, so only the inner handler is measured.
  // Example: a render that allocates twice and locks once adds 2 to allocations and 1 to locks.
  heap_counter::allocations = 0;
  heap_counter::locks = 0;
  heap_counter::counting = true;
  call();
  heap_counter::counting = false;
  budget.calls.fetch_add(1);
  budget.allocations.fetch_add(heap_counter::allocations.load());
  budget.locks.fetch_add(heap_counter::locks.load());
}

// Wraps the engine's output handler. Only render is measured; failed, unsettled and dropout pass
// straight through without counting.
class CountedOutput final : public OutputHandler {
 public:
  CountedOutput(std::unique_ptr<OutputHandler> inner, Budget& budget)
      : inner_(std::move(inner)), budget_(budget) {}
  void render(OutputSamples samples, StreamInstant callback,
              StreamInstant playback) noexcept override {
    counted(budget_, [&] { inner_->render(samples, callback, playback); });
  }
  void failed() noexcept override { inner_->failed(); }
  void unsettled() noexcept override { inner_->unsettled(); }
  void dropout(StreamInstant at, double seconds) noexcept override { inner_->dropout(at, seconds); }

 private:
  std::unique_ptr<OutputHandler> inner_;
  Budget& budget_;
};

// The input counterpart of CountedOutput: captured is measured and the other three calls pass
// through.
class CountedInput final : public InputHandler {
 public:
  CountedInput(std::unique_ptr<InputHandler> inner, Budget& budget)
      : inner_(std::move(inner)), budget_(budget) {}
  void captured(InputSamples samples, StreamInstant capture) noexcept override {
    counted(budget_, [&] { inner_->captured(samples, capture); });
  }
  void failed() noexcept override { inner_->failed(); }
  void unsettled() noexcept override { inner_->unsettled(); }
  void dropout(StreamInstant at, double seconds) noexcept override { inner_->dropout(at, seconds); }

 private:
  std::unique_ptr<InputHandler> inner_;
  Budget& budget_;
};

// The sound server host with the engine's handlers wrapped on their way to the streams.
class CountingHost final : public AudioHost {
 public:
  // Every call is delegated to the real host. The two build calls first wrap the engine's handler,
  // so the streams the sound server drives call the counting wrapper. The make_unique allocations
  // happen while the stream is built, not inside a callback.
  CountingHost(std::unique_ptr<AudioHost> inner, Budget& out, Budget& in)
      : inner_(std::move(inner)), out_(out), in_(in) {}
  Result<DeviceListing> devices() override { return inner_->devices(); }
  Result<StreamConfig> default_config(AudioDevice d, Direction dir) override {
    return inner_->default_config(d, dir);
  }
  Result<std::unique_ptr<AudioStream>> build_input_stream(
      AudioDevice d, const StreamConfig& c, std::unique_ptr<InputHandler> h) override {
    return inner_->build_input_stream(d, c, std::make_unique<CountedInput>(std::move(h), in_));
  }
  Result<std::unique_ptr<AudioStream>> build_output_stream(
      AudioDevice d, const StreamConfig& c, std::unique_ptr<OutputHandler> h) override {
    return inner_->build_output_stream(d, c, std::make_unique<CountedOutput>(std::move(h), out_));
  }
  MonotonicTime now() const noexcept override { return inner_->now(); }

 private:
  std::unique_ptr<AudioHost> inner_;
  Budget& out_;
  Budget& in_;
};

// heap_counter::prepare runs before the connection and the run, so it comes before any counted
// callback.
TEST(PulseCallbackBudget, NeitherCallbackAllocatesOrLocksOnTheSoundServersThreads) {
  heap_counter::prepare();
  auto pulse = PulseHost::connect();
  ASSERT_TRUE(pulse.ok()) << pulse.error();
  Budget out;
  Budget in;
  TempHome home;
  // 48000 * 4 samples of test signal back the record run requested below.
  const auto song = test_signal(48000 * 4);
  RunInputs inputs;
  inputs.request = record_request(0, 3000, {{"a", 500, 2500}});
  inputs.source = write_source(home, "song.wav", song);
  inputs.folders = home.folders();
  inputs.status = std::make_shared<Guarded<AudioStatus>>();
  inputs.stop = std::make_shared<std::atomic<bool>>(false);
  // The connected host moves into the wrapper, so run_audio builds its streams only through
  // CountingHost.
  inputs.host = std::make_shared<CountingHost>(std::move(*pulse), out, in);
  auto result = run_audio(inputs);
  ASSERT_TRUE(result.ok()) << result.error();
  // Requiring more than 10 calls in each direction shows that both callbacks really ran, so the
  // zero totals below are not empty.
  EXPECT_GT(out.calls.load(), 10);
  EXPECT_EQ(out.allocations.load(), 0);
  EXPECT_EQ(out.locks.load(), 0);
  EXPECT_GT(in.calls.load(), 10);
  EXPECT_EQ(in.allocations.load(), 0);
  EXPECT_EQ(in.locks.load(), 0);
}

}  // namespace
}  // namespace lyrafold
