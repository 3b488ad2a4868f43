#include "audio/instant_line.h"

#include <algorithm>
#include <cmath>

namespace lyrafold {

void InstantLine::observe(double frame, double instant_s) {
  const double offset = instant_s - frame / options_.rate + shift_s_;
  if (count_ == 0) first_s_ = instant_s;
  if (count_ >= options_.jump_confirm && std::abs(offset - offset_) > options_.jump_s) {
    pending_[outliers_++] = offset;
    if (outliers_ < options_.jump_confirm && !expect_jump_) return;
    expect_jump_ = false;
    // The offset really moved: start the window again from the confirming observations.
    ++jumps_;
    count_ = 0;
    next_ = 0;
    const std::size_t confirmed = outliers_;
    outliers_ = 0;
    for (std::size_t i = 0; i < confirmed; ++i) push(pending_[i]);
    refresh();
    settled_ = false;
    return;
  }
  outliers_ = 0;
  push(offset);
  refresh();
  settled_ = false;
  if (count_ == kWindow && instant_s - first_s_ >= options_.min_warm_s) {
    const auto [lo, hi] = std::minmax_element(window_.begin(), window_.end());
    settled_ = *hi - *lo <= options_.settle_spread_s;
  }
}

void InstantLine::dropout() {
  shift_s_ += kDropoutShift_s;
  for (std::size_t i = 0; i < count_; ++i) window_[i] += kDropoutShift_s;
  offset_ += kDropoutShift_s;
  outliers_ = 0;
}

void InstantLine::push(double offset) {
  window_[next_] = offset;
  next_ = (next_ + 1) % kWindow;
  count_ = std::min(count_ + 1, kWindow);
}

void InstantLine::refresh() {
  std::array<double, kWindow> sorted = window_;
  const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
  std::nth_element(sorted.begin(), middle, end);
  offset_ = *middle;
}

}  // namespace lyrafold
