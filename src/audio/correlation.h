#pragma once
// Cross-correlation through FFTW: one transform size, plans made once and reused.

#include <cstddef>
#include <memory>
#include <span>

namespace lyrafold {

class Correlator {
 public:
  // Handles `a` and `b` whose lengths add up to at most `size` (a power of two is fastest).
  explicit Correlator(std::size_t size);
  ~Correlator();
  Correlator(Correlator&&) noexcept;
  Correlator& operator=(Correlator&&) noexcept;

  std::size_t size() const;

  // c[l] = Σ_j a[j] · b[j + l] for l = 0 … count − 1 (b read as zero past its end).
  void correlate(std::span<const float> a, std::span<const float> b, std::span<float> c);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lyrafold
