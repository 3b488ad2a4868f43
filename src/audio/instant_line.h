#pragma once
// Turns a device's reported instants into a straight line of instant against frame count. Single
// reports scatter by a few samples and the device clock runs a few ppm off the monotonic clock,
// so the line is a least-squares fit (offset and slope) over the last few seconds of reports:
// the scatter shrinks with the square root of their number while the slope follows the drift.
// A report far off the line is left out; several in a row, from distinct latency figures of the
// device, are a real jump and re-anchor the line (the timeline really moved). A detected dropout
// shifts the line by more than the alignment's gap tolerance, so the run is refused instead of
// silently shifted. Fixed storage: safe on audio threads.

#include <algorithm>
#include <array>
#include <cstddef>

namespace lyrafold {

// How a line treats the reports: fitted (the hosts' treatment), or the latest report taken as it
// is (what the device gives; benchmarks compare the two).
enum class InstantTreatment { fitted, latest };

struct InstantLineOptions {
  double rate = 48000;
  double min_warm_s = 0;           // settle no earlier than this long after the first observation
  double settle_spread_s = 0.001;  // every report in the window lies this close to the line
  double jump_s = 0.001;           // a report this far from the line is an outlier ...
  std::size_t jump_confirm = 3;    // ... and this many in a row are a real jump
  InstantTreatment treatment = InstantTreatment::fitted;
  // Reports in the fit (at most InstantLine::kWindow). Long for reports that scatter around the
  // truth; short for reports that wander and must be followed.
  std::size_t window = 1024;
};

inline constexpr double kDropoutShift_s = 0.02;  // above the alignment's 10 ms gap tolerance

class InstantLine {
 public:
  static constexpr std::size_t kWindow = 1024;      // storage for reports
  static constexpr std::size_t kSettleCount = 100;  // reports before the line may settle

  explicit InstantLine(InstantLineOptions options) : options_(options) {}

  // `instant_s`: when `frame` was (or will be) at the converter, on the monotonic clock.
  // `round_trip_s`: how long the report took to arrive after it was asked for, where the host
  // knows it. A report is only ever late, by up to its round trip, so the quickest ones place
  // the line. `same_figure`: the report was taken right after the previous one, from the same
  // latency figure of the device, so it cannot confirm what the previous one said.
  void observe(double frame, double instant_s, double round_trip_s = 0, bool same_figure = false);
  // Something was lost and the reported instants do not show it: the timeline moves by at least
  // kDropoutShift_s.
  void dropout();
  // Something was lost and the reported instants will show it: the next outlier is a jump.
  void expect_jump() { expect_jump_ = true; }
  // Enough quiet reports lie on the line and the warm-up time has passed.
  bool settled() const { return settled_; }
  bool anchored() const { return count_ > 0; }
  double instant(double frame) const { return line_.at(frame) + frame / options_.rate; }
  std::size_t jumps() const { return jumps_; }

 private:
  // offset + slope × (frame − origin): a line's offset (instant − frame ÷ rate) at a frame.
  struct Fit {
    double offset = 0;  // at frame origin
    double slope = 0;   // seconds per frame beyond 1 ÷ rate
    double origin = 0;
    double at(double frame) const { return offset + slope * (frame - origin); }
  };
  struct Report {
    double frame;
    double offset;  // instant − frame ÷ rate
    double round_trip;
  };
  void push(Report report);
  void fit();
  double quick_median(std::size_t n, const Fit& line) const;
  void remeasure_jump();
  // Reports after a jump before it is measured again.
  std::size_t remeasure_count() const { return std::min<std::size_t>(50, capacity() / 2); }
  // The k-th newest report (0: the latest).
  const Report& newest(std::size_t k) const {
    return window_[(next_ + capacity() - 1 - k) % capacity()];
  }
  Report& newest(std::size_t k) { return window_[(next_ + capacity() - 1 - k) % capacity()]; }
  std::size_t capacity() const {
    return options_.window < 8 ? 8 : options_.window > kWindow ? kWindow : options_.window;
  }
  std::size_t settle_count() const { return capacity() < kSettleCount ? capacity() : kSettleCount; }

  InstantLineOptions options_;
  std::array<Report, kWindow> window_{};
  std::array<Report, kWindow> pending_{};
  std::size_t count_ = 0;  // filled entries of window_
  std::size_t next_ = 0;   // ring position
  std::size_t outliers_ = 0;
  std::size_t witnesses_ = 0;  // outliers in a row taken from distinct latency figures
  std::size_t jumps_ = 0;
  std::size_t since_jump_ = 0;  // reports since the last jump, until it is measured again
  Fit line_;
  Fit at_jump_;  // the line as the last jump left it
  double first_s_ = 0;
  double shift_s_ = 0;  // forced by dropouts
  bool settled_ = false;
  bool expect_jump_ = false;
};

}  // namespace lyrafold
