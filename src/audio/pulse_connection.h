#pragma once
// One connection to the sound server: a pa_threaded_mainloop with its context, connected and
// ready, or the server's description of why not. Server calls take `lock()`; callbacks of the
// streams run on the mainloop's thread with that lock held.

#include <pulse/pulseaudio.h>

#include <memory>
#include <mutex>
#include <string>

#include "audio/warm_up_gate.h"
#include "support/result.h"

namespace lyrafold {

class PulseConnection {
 public:
  static Result<std::shared_ptr<PulseConnection>> connect();
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  Lock lock() const { return Lock(loop_); }
  pa_context* context() const { return context_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop_); }
  bool ready() const;  // with the lock held
  // Waits (lock held) until `op` is done, then releases it; false if the connection broke.
  bool wait(pa_operation* op) const;
  void wait() const { pa_threaded_mainloop_wait(loop_); }
  void signal() const { pa_threaded_mainloop_signal(loop_, 0); }
  // The server's description of the last failure.
  std::string last_error() const;
  WarmUpGate& gate() { return gate_; }

 private:
  PulseConnection() = default;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  WarmUpGate gate_;
};

}  // namespace lyrafold
