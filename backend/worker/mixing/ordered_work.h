#pragma once
// Independent pieces of work on several threads, their results used one by one in their order on
// the calling thread. Only a window of results exists at a time, so memory stays bounded however
// many pieces there are.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lyrafold::mixing {

// One worker per core, and at least one.
inline std::size_t core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs `work(i, state)` for every i in [0, count) on `threads` workers, each with its own state
// from `make_state()` (made on the worker's thread). `use(i, result)` sees the results in order
// of i on the calling thread; when it answers false, no further piece starts and the rest is
// dropped. Beside the result being used, at most `window` are in progress or waiting.
template <class MakeState, class Work, class Use>
void run_in_order(std::size_t count, std::size_t threads, std::size_t window,
                  const MakeState& make_state, const Work& work, const Use& use) {
  using State = std::invoke_result_t<const MakeState&>;
  using Value = std::invoke_result_t<const Work&, std::size_t, State&>;
  if (count == 0) return;
  threads = std::clamp<std::size_t>(threads, 1, count);
  window = std::max(window, threads);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Value>> ready(window);  // piece i waits in slot i % window
  std::size_t next = 0, used = 0;
  bool stop = false;

  auto worker = [&] {
    State state = make_state();
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || next == count || next < used + window; });
        if (stop || next == count) return;
        i = next++;
      }
      Value value = work(i, state);
      {
        std::lock_guard lock(mutex);
        ready[i % window].emplace(std::move(value));
      }
      changed.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Value> value;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ready[i % window].has_value(); });
      value.swap(ready[i % window]);
      used = i + 1;
    }
    changed.notify_all();
    if (!use(i, std::move(*value))) {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      changed.notify_all();
      return;  // the pool joins: pieces already begun finish and are dropped
    }
  }
}

}  // namespace lyrafold::mixing
