/*
 * Holds the ring's consumer side: head and tail only ever grow, their difference is the number
 * waiting, and the power-of-two size lets the mask turn a count into a slot.
 */
#include "audio/sample_ring.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lyrafold {

SampleRing::SampleRing(std::size_t capacity)
    : samples_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(samples_.size() - 1) {}

std::size_t SampleRing::read(std::vector<float>& out, std::size_t count) {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, head - tail);
  const std::size_t from = tail & mask_;
  // The waiting run may cross the storage's end: with 8 slots, tail at slot 6 and n = 4, slots 6–7
  // are copied first, then 0–1.
  const std::size_t first = std::min(n, samples_.size() - from);
  out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(from),
             samples_.begin() + static_cast<std::ptrdiff_t>(from + first));
  out.insert(out.end(), samples_.begin(),
             samples_.begin() + static_cast<std::ptrdiff_t>(n - first));
  // Released only after the copy, so the producer cannot reuse these slots while they are being
  // read.
  tail_.store(tail + n, std::memory_order_release);
  return n;
}

float SampleRing::peak(std::size_t count) const noexcept {
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  const std::size_t head = head_.load(std::memory_order_acquire);
  const std::size_t n = std::min(count, head - tail);
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = std::fabs(samples_[(tail + i) & mask_]);
    if (x > peak) peak = x;  // not-a-number never compares greater
  }
  return peak;
}

}  // namespace lyrafold
