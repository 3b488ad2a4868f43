/*
 * Cross-correlates by FFT: each Correlator owns an FFTW-allocated time buffer, two half spectra
 * and three plans made once for its size, and correlate runs them in a fixed order over that
 * shared memory. CorrelatorSet keeps one Correlator per size; CorrelatorSets lends sets under a
 * mutex, so threads reuse plans instead of planning again.
 */
#include "audio/correlation.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <utility>

#include "audio_codec/fftw_planner.h"

namespace lyrafold {
namespace {

template <class T>
struct FftwFree {
  void operator()(T* p) const { fftwf_free(p); }
};
using RealBuffer = std::unique_ptr<float[], FftwFree<float>>;
using ComplexBuffer = std::unique_ptr<fftwf_complex[], FftwFree<fftwf_complex>>;

struct PlanFree {
  void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};
using Plan = std::unique_ptr<fftwf_plan_s, PlanFree>;

RealBuffer real_buffer(std::size_t n) {
  return RealBuffer(static_cast<float*>(fftwf_malloc(n * sizeof(float))));
}
ComplexBuffer complex_buffer(std::size_t n) {
  return ComplexBuffer(static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex))));
}

}  // namespace

struct Correlator::Impl {
  std::size_t n;
  RealBuffer time = real_buffer(n);
  ComplexBuffer spectrum_a = complex_buffer(n / 2 + 1);
  ComplexBuffer spectrum_b = complex_buffer(n / 2 + 1);
  Plan forward_a;
  Plan forward_b;
  Plan inverse;

  explicit Impl(std::size_t size) : n(size) {
    make_fftw_planner_thread_safe();
    const int len = static_cast<int>(n);
    // All three plans are bound to these exact buffers, so fftwf_execute only ever works on them,
    // and both forward transforms read the one time buffer.
    forward_a.reset(fftwf_plan_dft_r2c_1d(len, time.get(), spectrum_a.get(), FFTW_ESTIMATE));
    forward_b.reset(fftwf_plan_dft_r2c_1d(len, time.get(), spectrum_b.get(), FFTW_ESTIMATE));
    inverse.reset(fftwf_plan_dft_c2r_1d(len, spectrum_a.get(), time.get(), FFTW_ESTIMATE));
  }

  void load(std::span<const float> x) {
    const std::size_t count = std::min(x.size(), n);
    std::copy_n(x.begin(), count, time.get());
    std::fill(time.get() + count, time.get() + n, 0.0f);
  }
};

Correlator::Correlator(std::size_t size) : impl_(std::make_unique<Impl>(size)) {}
Correlator::~Correlator() = default;
Correlator::Correlator(Correlator&&) noexcept = default;
Correlator& Correlator::operator=(Correlator&&) noexcept = default;

std::size_t Correlator::size() const { return impl_->n; }

void Correlator::correlate(std::span<const float> a, std::span<const float> b, std::span<float> c) {
  Impl& m = *impl_;
  m.load(a);
  // Each forward transform runs right after its own load because both read the same time buffer;
  // swapping the order would transform b twice.
  fftwf_execute(m.forward_a.get());
  m.load(b);
  fftwf_execute(m.forward_b.get());
  // conj(A) · B gives Σ a[j] b[j + l]; the lengths keep the circular wrap out of reach.
  for (std::size_t k = 0; k <= m.n / 2; ++k) {
    const std::complex<float> x(m.spectrum_a[k][0], -m.spectrum_a[k][1]);
    const std::complex<float> y(m.spectrum_b[k][0], m.spectrum_b[k][1]);
    const std::complex<float> p = x * y;
    m.spectrum_a[k][0] = p.real();
    m.spectrum_a[k][1] = p.imag();
  }
  fftwf_execute(m.inverse.get());
  // FFTW's inverse is unnormalised, so the round trip multiplies by n; dividing by n restores the
  // correlation sums.
  const float scale = 1.0f / static_cast<float>(m.n);
  const std::size_t count = std::min(c.size(), m.n);
  for (std::size_t l = 0; l < count; ++l) c[l] = m.time[l] * scale;
}

// Returns the existing Correlator of exactly this size, else plans a new one and keeps it for
// later calls.
Correlator& CorrelatorSet::of_size(std::size_t size) {
  for (Correlator& c : made_)
    if (c.size() == size) return c;
  return made_.emplace_back(size);
}

std::unique_ptr<CorrelatorSet> CorrelatorSets::borrow() {
  const std::lock_guard guard(lock_);
  if (free_.empty()) return std::make_unique<CorrelatorSet>();
  auto set = std::move(free_.back());
  free_.pop_back();
  return set;
}

void CorrelatorSets::give_back(std::unique_ptr<CorrelatorSet> set) {
  const std::lock_guard guard(lock_);
  free_.push_back(std::move(set));
}

double refined_peak(std::span<const double> values) {
  const auto best =
      static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
  double shift = 0;
  if (best > 0 && best + 1 < values.size()) {
    // The second difference of the three points; only a negative one, a true maximum, moves the
    // index. Example: values 1, 3, 2 with best = 1 give denominator −3 and shift 0.5·(1−2)/−3 ≈
    // 0.167, so the peak lies at 1.167.
    const double denominator = values[best - 1] - 2 * values[best] + values[best + 1];
    if (denominator < 0)
      shift = std::clamp(0.5 * (values[best - 1] - values[best + 1]) / denominator, -0.5, 0.5);
  }
  return static_cast<double>(best) + shift;
}

}  // namespace lyrafold
