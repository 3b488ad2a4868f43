#pragma once
// One real FFT size with its FFTW plans and buffers; frames are copied in and out.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace lyrafold::worker {

class RealFft {
 public:
  explicit RealFft(std::size_t size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const { return size_; }
  std::size_t bins() const { return size_ / 2 + 1; }

  // `frame` has size() samples; `spectrum` receives bins() values.
  void forward(std::span<const float> frame, std::span<std::complex<float>> spectrum);
  // Unnormalised: the result is size() times the frame that produced the spectrum.
  void inverse(std::span<const std::complex<float>> spectrum, std::span<float> frame);

 private:
  struct Plans;
  std::size_t size_;
  std::unique_ptr<Plans> plans_;
};

// Periodic Hann window of `size` samples.
std::vector<float> hann_window(std::size_t size);

}  // namespace lyrafold::worker
