#include "mixing/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace lyrafold::mixing {
namespace {

struct Seen {
  std::vector<std::size_t> order;
  std::size_t most_ahead = 0;  // pieces begun but not yet used, at worst
  std::size_t begun = 0;
  std::set<std::thread::id> state_threads;
};

// Pieces finish out of order (later ones are quicker) and the user is slow, so the workers would
// run far ahead without the window. Each piece checks it runs with its own worker's state.
Seen run(std::size_t count, std::size_t threads, std::size_t window, std::size_t stop_after) {
  std::atomic<std::size_t> begun = 0, used = 0, states = 0, most_ahead = 0;
  std::atomic<bool> foreign_state = false;
  std::mutex seen_mutex;
  Seen seen;
  // Counted from when a piece begins until the user is done with it, so the piece in use is
  // one more than the window.
  struct State {
    std::thread::id owner = std::this_thread::get_id();
  };
  run_in_order(
      count, threads, window,
      [&] {
        ++states;
        std::lock_guard lock(seen_mutex);
        seen.state_threads.insert(std::this_thread::get_id());
        return State{};
      },
      [&](std::size_t i, State& state) {
        const std::size_t ahead = ++begun - used.load();
        for (std::size_t m = most_ahead.load();
             ahead > m && !most_ahead.compare_exchange_weak(m, ahead);) {
        }
        if (state.owner != std::this_thread::get_id()) foreign_state = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((count - i) % 5)));
        return std::vector<std::size_t>(3, i * i);
      },
      [&](std::size_t i, std::vector<std::size_t>&& value) {
        EXPECT_EQ(value, std::vector<std::size_t>(3, i * i));
        seen.order.push_back(i);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ++used;
        return seen.order.size() < stop_after;
      });
  EXPECT_FALSE(foreign_state);
  EXPECT_EQ(states.load(), seen.state_threads.size()) << "one state per worker thread";
  seen.most_ahead = most_ahead;
  seen.begun = begun;
  return seen;
}

TEST(OrderedWork, UsesEveryResultOnceInOrderWithinTheWindow) {
  struct Case {
    std::size_t count, threads, window;
  };
  for (const Case c :
       {Case{40, 3, 4}, Case{40, 2, 2}, Case{7, 1, 1}, Case{2, 4, 8}, Case{0, 2, 4}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " pieces, " << c.threads << " threads, window " << c.window);
    const Seen seen = run(c.count, c.threads, c.window, c.count + 1);
    std::vector<std::size_t> expected(c.count);
    for (std::size_t i = 0; i < c.count; ++i) expected[i] = i;
    EXPECT_EQ(seen.order, expected);
    EXPECT_EQ(seen.begun, c.count);
    EXPECT_LE(seen.most_ahead, c.window + 1);
    EXPECT_LE(seen.state_threads.size(), std::min(c.threads, std::max<std::size_t>(c.count, 1)));
  }
}

TEST(OrderedWork, StopsStartingPiecesOnceTheUserSaysNo) {
  const Seen seen = run(100, 3, 4, 5);
  EXPECT_EQ(seen.order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_LE(seen.begun, 5u + 4u) << "at most a window of pieces beyond the last one used";
}

}  // namespace
}  // namespace lyrafold::mixing
