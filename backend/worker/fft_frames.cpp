/*
 * Wraps single-precision FFTW real transforms of one size. Plans owns the aligned FFTW buffers and
 * the forward and inverse plans bound to them. forward() and inverse() copy the caller's data in,
 * execute, and copy the result out, and hann_window() supplies the window.
 */
#include "worker/fft_frames.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio_codec/fftw_planner.h"

namespace lyrafold::worker {

struct RealFft::Plans {
  float* time = nullptr;
  fftwf_complex* freq = nullptr;
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;

  explicit Plans(std::size_t n) {
    make_fftw_planner_thread_safe();  // several jobs plan FFTs at once
    time = fftwf_alloc_real(n);
    freq = fftwf_alloc_complex(n / 2 + 1);
    const int size = static_cast<int>(n);
    // FFTW_ESTIMATE plans without trial transforms, so planning does not overwrite the freshly
    // allocated buffers.
    forward = fftwf_plan_dft_r2c_1d(size, time, freq, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d(size, freq, time, FFTW_ESTIMATE);
  }
  ~Plans() {
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(freq);
    fftwf_free(time);
  }
  Plans(const Plans&) = delete;
  Plans& operator=(const Plans&) = delete;
};

RealFft::RealFft(std::size_t size) : size_(size), plans_(std::make_unique<Plans>(size)) {}
RealFft::~RealFft() = default;

void RealFft::forward(std::span<const float> frame, std::span<std::complex<float>> spectrum) {
  // The plans are bound to the internal buffers, so data passes through them; frame must hold at
  // least size_ samples and spectrum at least bins() values.
  std::copy_n(frame.begin(), size_, plans_->time);
  fftwf_execute(plans_->forward);
  const auto* bins_in = reinterpret_cast<const std::complex<float>*>(plans_->freq);
  std::copy_n(bins_in, bins(), spectrum.begin());
}

void RealFft::inverse(std::span<const std::complex<float>> spectrum, std::span<float> frame) {
  std::copy_n(spectrum.begin(), bins(), reinterpret_cast<std::complex<float>*>(plans_->freq));
  fftwf_execute(plans_->inverse);  // c2r destroys its input, which is our own copy
  std::copy_n(plans_->time, size_, frame.begin());
}

std::vector<float> hann_window(std::size_t size) {
  std::vector<float> window(size);
  for (std::size_t i = 0; i < size; ++i)
    window[i] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(size)));
  return window;
}

}  // namespace lyrafold::worker
