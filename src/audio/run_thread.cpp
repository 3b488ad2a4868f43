/*
 * Runs each run's body on one std::thread, and the thread flags its end in a shared Done record so
 * finish can wait with a time limit before joining.
 */
#include "audio/run_thread.h"

namespace lyrafold {
namespace {

constexpr std::chrono::seconds kEndOfProcessWait{10};

}  // namespace

RunThread::~RunThread() {
  if (!finish(kEndOfProcessWait) && thread_.joinable()) thread_.detach();
}

void RunThread::start(std::function<void()> body) {
  if (thread_.joinable()) thread_.join();  // its status was released; the thread is ending
  // Shared with the thread's lambda, so the record stays alive if the thread is detached and this
  // object goes away.
  auto done = std::make_shared<Done>();
  thread_ = std::thread([done, body = std::move(body)] {
    body();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->ended.notify_all();
  });
  done_ = std::move(done);
}

bool RunThread::finish(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  {
    std::unique_lock lock(done_->mutex);
    if (!done_->ended.wait_for(lock, limit, [&] { return done_->done; })) return false;
  }
  thread_.join();
  return true;
}

}  // namespace lyrafold
