#pragma once
// The one thread a run goes on, owned by AudioState: a new run joins the one before it, and the
// app's end waits for the current run (with a bound) so that every take it cut is on disk.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lyrafold {

class RunThread {
 public:
  RunThread() = default;
  RunThread(const RunThread&) = delete;
  RunThread& operator=(const RunThread&) = delete;
  // Waits like `finish` with a short bound; a run still going on is left to end with the process.
  ~RunThread();

  // Starts `body` on a new thread once the earlier one has ended. Throws std::system_error when
  // no thread can be started.
  void start(std::function<void()> body);
  // Waits at most `limit` for the current run's thread to end; true when it ended (or none ran).
  bool finish(std::chrono::milliseconds limit);

 private:
  struct Done {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  std::thread thread_;
  std::shared_ptr<Done> done_;
};

}  // namespace lyrafold
