#pragma once
// Streams of one host that warm up together: none hands its buffers to the engine before every
// one of them has settled instants, because a stream starting (or its sink waking up) moves the
// timing of the others.

#include <atomic>

namespace lyrafold {

class WarmUpGate {
 public:
  void join() { unsettled_.fetch_add(1); }
  void leave() { unsettled_.fetch_sub(1); }
  bool open() const { return unsettled_.load() == 0; }

 private:
  std::atomic<int> unsettled_{0};
};

// One stream's place at the gate; safe on its audio thread.
class WarmUp {
 public:
  explicit WarmUp(WarmUpGate& gate) : gate_(gate) { gate_.join(); }
  ~WarmUp() {
    if (!settled_) gate_.leave();
  }
  WarmUp(const WarmUp&) = delete;
  WarmUp& operator=(const WarmUp&) = delete;

  // `settled`: the stream's own instants, now. True once every stream has been released.
  bool released(bool settled) {
    if (released_) return true;
    if (settled != settled_) settled ? gate_.leave() : gate_.join();
    settled_ = settled;
    released_ = settled && gate_.open();
    return released_;
  }

 private:
  WarmUpGate& gate_;
  bool settled_ = false;
  bool released_ = false;
};

}  // namespace lyrafold
