#pragma once
// Runs fn(i) for i in [0, count) on up to `threads` threads (the calling one included), each
// taking the next index as it finishes. Whatever fn throws is rethrown here after all have ended.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lyrafold {

template <class Fn>
void parallel_for(std::size_t count, unsigned threads, Fn&& fn) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr thrown;
  std::mutex thrown_lock;
  auto work = [&] {
    try {
      for (std::size_t i = next++; i < count; i = next++) fn(i);
    } catch (...) {
      const std::lock_guard lock(thrown_lock);
      if (!thrown) thrown = std::current_exception();
      next = count;
    }
  };
  {
    const std::size_t total = std::min<std::size_t>(std::max(threads, 1u), count);
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < total; ++t) helpers.emplace_back(work);
    if (total > 0) work();
  }
  if (thrown) std::rethrow_exception(thrown);
}

// For work after a run, when the audio streams are closed: every core, up to four.
inline unsigned worker_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace lyrafold
