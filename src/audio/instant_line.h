#pragma once
// Turns a device's reported instants into a straight line of instant against frame count: the
// offset (instant − frame ÷ rate) is the median of the latest observations, so single outliers
// never reach the engine. A jump that persists re-anchors the line (the timeline really moved);
// a detected dropout shifts it by more than the alignment's gap tolerance, so the run is refused
// instead of silently shifted. Fixed storage: safe on audio threads.

#include <array>
#include <cstddef>

namespace lyrafold {

struct InstantLineOptions {
  double rate = 48000;
  double min_warm_s = 0;           // settle no earlier than this long after the first observation
  double settle_spread_s = 0.001;  // the whole window agrees within this
  double jump_s = 0.001;           // an offset this far from the median is an outlier ...
  std::size_t jump_confirm = 3;    // ... and this many in a row are a real jump
};

inline constexpr double kDropoutShift_s = 0.02;  // above the alignment's 10 ms gap tolerance

class InstantLine {
 public:
  static constexpr std::size_t kWindow = 25;

  explicit InstantLine(InstantLineOptions options) : options_(options) {}

  // `instant_s`: when `frame` was (or will be) at the converter, on the monotonic clock.
  void observe(double frame, double instant_s);
  // Something was lost and the reported instants do not show it: the timeline moves by at least
  // kDropoutShift_s.
  void dropout();
  // Something was lost and the reported instants will show it: the next outlier is a jump.
  void expect_jump() { expect_jump_ = true; }
  // The window is full, quiet, and the warm-up time has passed.
  bool settled() const { return settled_; }
  bool anchored() const { return count_ > 0; }
  double instant(double frame) const { return offset_ + frame / options_.rate; }
  std::size_t jumps() const { return jumps_; }

 private:
  void push(double offset);
  void refresh();

  InstantLineOptions options_;
  std::array<double, kWindow> window_{};
  std::array<double, kWindow> pending_{};
  std::size_t count_ = 0;  // filled entries of window_
  std::size_t next_ = 0;   // ring position
  std::size_t outliers_ = 0;
  std::size_t jumps_ = 0;
  double offset_ = 0;
  double first_s_ = 0;
  double shift_s_ = 0;  // forced by dropouts
  bool settled_ = false;
  bool expect_jump_ = false;
};

}  // namespace lyrafold
