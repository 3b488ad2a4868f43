#pragma once
// Calls that must not wait on a FIFO: run one with a deadline, and if it is still stuck when the
// deadline passes, release it by opening the FIFO for writing so that the test can go on.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <type_traits>

namespace lyrafold {

// The call's result, or nothing when it had to be released from the FIFO.
template <class Call>
std::optional<std::invoke_result_t<Call>> call_without_blocking(const std::filesystem::path& fifo,
                                                                Call call) {
  using namespace std::chrono_literals;
  std::optional<std::invoke_result_t<Call>> result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result.emplace(call());
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  const bool stuck = !done;
  // A reader stuck in open() is let through by a writer that comes and goes at once.
  while (!done) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(50ms);
  }
  worker.join();
  if (stuck) return std::nullopt;
  return result;
}

}  // namespace lyrafold
