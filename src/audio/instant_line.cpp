#include "audio/instant_line.h"

#include <algorithm>
#include <cmath>

namespace lyrafold {
namespace {

// Reports this close to the line always count, however quiet the rest are.
constexpr double kFloor_s = 2e-6;
// Outliers this close to each other confirm a jump together.
constexpr double kAgree_s = 2.5e-4;

}  // namespace

void InstantLine::observe(double frame, double instant_s, double round_trip_s, bool same_figure) {
  const Report report{frame, instant_s - frame / options_.rate + shift_s_, round_trip_s};
  if (count_ == 0) first_s_ = instant_s;
  if (options_.treatment == InstantTreatment::latest) {
    line_.offset = report.offset;
    line_.slope = 0;
    count_ = 1;
    settled_ = instant_s - first_s_ >= options_.min_warm_s;
    return;
  }
  const double deviation = report.offset - line_.at(frame);
  if (count_ >= options_.jump_confirm && std::abs(deviation) > options_.jump_s) {
    // A report is late by at most its round trip: one that lies later than the line by no more
    // than that may be late and nothing else, so it can neither confirm a jump nor move the line.
    // Only the frames' own continuity (a loss the stream saw) makes such a report a jump.
    if (!expect_jump_ && deviation > 0 && deviation <= round_trip_s + options_.jump_s) return;
    // Only outliers that agree with each other are a jump; late reports on a busy machine
    // scatter and would otherwise re-anchor the line again and again.
    if (outliers_ > 0 && std::abs(report.offset - pending_[0].offset) > kAgree_s) {
      outliers_ = 0;
      witnesses_ = 0;
    }
    // Reports a callback burst took from one stale latency figure agree with each other
    // however wrong that figure is: together they are one witness.
    if (outliers_ == 0 || !same_figure) ++witnesses_;
    if (outliers_ < pending_.size()) pending_[outliers_++] = report;
    if (witnesses_ < options_.jump_confirm && !expect_jump_) return;
    expect_jump_ = false;
    // The timeline really moved by a constant (silence inserted, a buffer lost): the reports
    // before it still tell the slope and the scatter, so they move along instead of starting
    // the warm-up again — under load that restart could come faster than the line settles.
    ++jumps_;
    const std::size_t confirmed = outliers_;
    outliers_ = 0;
    witnesses_ = 0;
    double moved = 0;
    for (std::size_t i = 0; i < confirmed; ++i)
      moved += pending_[i].offset - line_.at(pending_[i].frame);
    moved /= static_cast<double>(confirmed);
    for (std::size_t i = 0; i < count_; ++i) window_[i].offset += moved;
    line_.offset += moved;
    for (std::size_t i = 0; i < confirmed; ++i) push(pending_[i]);
    since_jump_ = confirmed;
    fit();
    at_jump_ = line_;
    return;
  }
  outliers_ = 0;
  witnesses_ = 0;
  push(report);
  if (since_jump_ > 0 && ++since_jump_ == remeasure_count()) remeasure_jump();
  fit();
  settled_ = false;
  if (count_ >= settle_count() && instant_s - first_s_ >= options_.min_warm_s) {
    // The latest reports decide: one late report seconds ago must not hold the warm-up.
    double worst = 0;
    for (std::size_t k = 1; k <= settle_count(); ++k) {
      const Report& r = window_[(next_ + capacity() - k) % capacity()];
      worst = std::max(worst, std::abs(r.offset - line_.at(r.frame)));
    }
    settled_ = worst <= options_.settle_spread_s;
  }
}

void InstantLine::dropout() {
  shift_s_ += kDropoutShift_s;
  for (std::size_t i = 0; i < count_; ++i) window_[i].offset += kDropoutShift_s;
  line_.offset += kDropoutShift_s;
  at_jump_.offset += kDropoutShift_s;
  outliers_ = 0;
  witnesses_ = 0;
}

// A jump is first measured by the few reports that confirmed it, each maybe late by its round
// trip. Once the new timeline has reports enough to place it, the reports from before the jump
// move by what that first measure missed.
void InstantLine::remeasure_jump() {
  const std::size_t after = since_jump_;
  since_jump_ = 0;
  const double missed = quick_median(after, at_jump_);
  for (std::size_t k = after; k < count_; ++k) newest(k).offset += missed;
}

void InstantLine::push(Report report) {
  window_[next_] = report;
  next_ = (next_ + 1) % capacity();
  count_ = std::min(count_ + 1, capacity());
}

// Least squares over the window, centred on its mean frame so the sums stay small. Late reports
// (the server or callback was delayed after taking its stamp) stray to one side only: each pass
// keeps the reports within a few robust deviations of the previous line and fits again. A window
// of a few reports spans too little time to tell a slope from the scatter: it gets none.
void InstantLine::fit() {
  std::array<bool, kWindow> kept{};
  std::fill_n(kept.begin(), count_, true);
  for (int pass = 0; pass < 3; ++pass) {
    double n = 0;
    double mean_frame = 0;
    double mean_offset = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      if (!kept[i]) continue;
      n += 1;
      mean_frame += window_[i].frame;
      mean_offset += window_[i].offset;
    }
    mean_frame /= n;
    mean_offset /= n;
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      if (!kept[i]) continue;
      const double dx = window_[i].frame - mean_frame;
      sxx += dx * dx;
      sxy += dx * (window_[i].offset - mean_offset);
    }
    line_.origin = mean_frame;
    line_.offset = mean_offset;
    line_.slope = count_ >= settle_count() / 2 && sxx > 0 ? sxy / sxx : 0;
    if (count_ < settle_count() / 2) return;
    if (pass == 2) break;

    std::array<double, kWindow> residual{};
    for (std::size_t i = 0; i < count_; ++i)
      residual[i] = window_[i].offset - line_.at(window_[i].frame);
    // Centre: the mean of the middle half, which neither the late tail nor two-valued jitter
    // moves; scale: the median distance from it.
    // Two selections instead of a sort: this runs for every report of both streams.
    std::array<double, kWindow> spread = residual;
    const auto begin = spread.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(count_);
    double centre = 0;
    const std::size_t low = count_ / 4;
    const std::size_t high = count_ - count_ / 4;
    std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(low), end);
    std::nth_element(begin + static_cast<std::ptrdiff_t>(low),
                     begin + static_cast<std::ptrdiff_t>(high), end);
    for (std::size_t i = low; i < high; ++i) centre += spread[i];
    centre /= static_cast<double>(high - low);
    for (std::size_t i = 0; i < count_; ++i) spread[i] = std::abs(residual[i] - centre);
    const auto middle = begin + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(begin, middle, end);
    const double band = 3 * 1.4826 * *middle + kFloor_s;
    for (std::size_t i = 0; i < count_; ++i) kept[i] = std::abs(residual[i] - centre) <= band;
  }
  // The line goes through the median report, not the mean of the kept ones: the kept band still
  // holds the start of the late tail, which would put the line a fraction of a sample late.
  line_.offset += quick_median(count_, line_);
}

// Of reports with known round trips only the quickest quarter count: how late the rest are
// depends on the load and differs between an input and an output stream. Of an even count, the
// mean of the two middle ones (two-valued jitter stays centred).
double InstantLine::quick_median(std::size_t n, const Fit& line) const {
  std::array<double, kWindow> values{};
  for (std::size_t k = 0; k < n; ++k) values[k] = newest(k).round_trip;
  const auto quarter = values.begin() + static_cast<std::ptrdiff_t>(n / 4);
  std::nth_element(values.begin(), quarter, values.begin() + static_cast<std::ptrdiff_t>(n));
  const double quick = *quarter;
  std::size_t m = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (newest(k).round_trip <= quick) values[m++] = newest(k).offset - line.at(newest(k).frame);
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(m / 2);
  std::nth_element(values.begin(), middle, values.begin() + static_cast<std::ptrdiff_t>(m));
  const double upper = *middle;
  const double lower = m % 2 == 0 ? *std::max_element(values.begin(), middle) : upper;
  return (lower + upper) / 2;
}

}  // namespace lyrafold