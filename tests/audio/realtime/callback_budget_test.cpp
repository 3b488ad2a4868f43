// While the simulated host runs the engine's callbacks, count every heap allocation and every
// mutex lock on that thread: the output callback may do neither, the input callback allocates
// exactly its one mono block per buffer and never locks. malloc and pthread_mutex_lock are
// replaced in this executable only.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

#include "../engine_fixture.h"

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {

thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> locks{0};

void note_allocation() {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
}

using LockFn = int (*)(pthread_mutex_t*);
LockFn next_lock() {
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return fn;
}
LockFn next_trylock() {
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  return fn;
}

}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  note_allocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  note_allocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  note_allocation();
  return __libc_realloc(p, n);
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (counting) locks.fetch_add(1, std::memory_order_relaxed);
  return next_lock()(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  if (counting) locks.fetch_add(1, std::memory_order_relaxed);
  return next_trylock()(m);
}
}

namespace lyrafold {
namespace {

using namespace testing_engine;

struct Budget {
  long calls = 0;
  long allocations = 0;
  long locks = 0;
};

TEST(CallbackBudget, OutputNeverAllocatesOrLocksInputAllocatesOneBlock) {
  // Resolve the forwarding targets before anything is counted.
  (void)next_lock();
  (void)next_trylock();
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
  EXPECT_EQ(in.allocations, in.calls);
  EXPECT_EQ(in.locks, 0);
}

}  // namespace
}  // namespace lyrafold
