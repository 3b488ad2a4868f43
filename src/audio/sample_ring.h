#pragma once
// The captured samples on their way from the input callback (the one producer) to the run
// thread (the one consumer): a preallocated ring, so the callback never allocates or locks.

#include <atomic>
#include <cstddef>
#include <vector>

namespace lyrafold {

class SampleRing {
 public:
  // Room for at least `capacity` samples (rounded up to a power of two).
  explicit SampleRing(std::size_t capacity);

  // Producer: writes `count` samples, the i-th being `sample_at(i)`; false (and nothing written)
  // when they do not fit.
  template <class SampleAt>
  bool write(std::size_t count, SampleAt&& sample_at) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (samples_.size() - (head - tail) < count) return false;
    for (std::size_t i = 0; i < count; ++i) samples_[(head + i) & mask_] = sample_at(i);
    head_.store(head + count, std::memory_order_release);
    return true;
  }

  // Consumer: appends up to `count` samples to `out`; the number appended.
  std::size_t read(std::vector<float>& out, std::size_t count);
  // Consumer: the largest magnitude of the next `count` waiting samples, without taking them.
  float peak(std::size_t count) const noexcept;

 private:
  std::vector<float> samples_;
  std::size_t mask_;
  std::atomic<std::size_t> head_{0};  // samples written, ever
  std::atomic<std::size_t> tail_{0};  // samples read, ever
};

}  // namespace lyrafold
