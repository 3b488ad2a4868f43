#include "mixing/noise_reduction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

#include "audio_codec/fftw_planner.h"

namespace lyrafold::mixing {
namespace {

constexpr std::size_t kFrame = 1024;
constexpr std::size_t kHop = 256;
constexpr std::size_t kBins = kFrame / 2 + 1;
constexpr double kQuietShare = 0.1;      // the quietest tenth of the frames is taken as noise
constexpr double kMinSeparationDb = 15;  // below this the "quiet" part is the voice itself
constexpr float kOverSubtraction = 2.0f;
constexpr float kFloor = 0.25f;  // −12 dB at most

// FFTW's aligned memory, freed with the object.
template <class T>
struct FftwArray {
  explicit FftwArray(std::size_t n) : p(static_cast<T*>(fftwf_malloc(sizeof(T) * n))) {}
  ~FftwArray() { fftwf_free(p); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  T* p;
};

struct Plan {
  explicit Plan(fftwf_plan plan) : p(plan) {}
  ~Plan() { fftwf_destroy_plan(p); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  fftwf_plan p;
};

// Jobs running side by side each reduce noise; planning must go through FFTW's lock.
struct PlannerSafety {
  PlannerSafety() { make_fftw_planner_thread_safe(); }
};

}  // namespace

struct NoiseReducer::Fft {
  PlannerSafety planner_safety;  // first: before either plan is made
  FftwArray<float> time{kFrame};
  FftwArray<fftwf_complex> spectrum{kBins};
  Plan forward{fftwf_plan_dft_r2c_1d(static_cast<int>(kFrame), time.p, spectrum.p, FFTW_ESTIMATE)};
  Plan inverse{fftwf_plan_dft_c2r_1d(static_cast<int>(kFrame), spectrum.p, time.p, FFTW_ESTIMATE)};
  std::vector<float> window = [] {
    std::vector<float> w(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i) {
      w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kFrame));
    }
    return w;
  }();

  // Frame f covers padded samples [f × hop, f × hop + frame); the padding is one frame of zeros.
  void load(const std::vector<float>& padded, std::size_t f) {
    for (std::size_t i = 0; i < kFrame; ++i) time.p[i] = padded[f * kHop + i] * window[i];
    fftwf_execute(forward.p);
  }
  float power(std::size_t bin) const {
    return spectrum.p[bin][0] * spectrum.p[bin][0] + spectrum.p[bin][1] * spectrum.p[bin][1];
  }
};

NoiseReducer::NoiseReducer() : fft_(std::make_unique<Fft>()) {}
NoiseReducer::~NoiseReducer() = default;

void NoiseReducer::process(std::vector<float>& samples) {
  if (samples.size() < 8 * kFrame) return;
  std::vector<float> padded(samples.size() + 2 * kFrame, 0.0f);
  std::copy(samples.begin(), samples.end(), padded.begin() + kFrame);
  const std::size_t frames = (padded.size() - kFrame) / kHop + 1;

  // Frame energies, then the quietest frames (skipping the zero padding at both ends).
  std::vector<std::pair<double, std::size_t>> energy;
  for (std::size_t f = kFrame / kHop; f + kFrame / kHop < frames; ++f) {
    double e = 0;
    for (std::size_t i = 0; i < kFrame; ++i)
      e += double{padded[f * kHop + i]} * padded[f * kHop + i];
    energy.emplace_back(e, f);
  }
  std::sort(energy.begin(), energy.end());
  const std::size_t quiet =
      std::max<std::size_t>(4, std::size_t(kQuietShare * double(energy.size())));
  const double quiet_e = energy[quiet - 1].first;
  const double loud_e = energy[energy.size() * 9 / 10].first;
  if (quiet_e <= 0 || 10 * std::log10(loud_e / quiet_e) < kMinSeparationDb) return;

  std::vector<float> noise(kBins, 0.0f);
  for (std::size_t k = 0; k < quiet; ++k) {
    fft_->load(padded, energy[k].second);
    for (std::size_t b = 0; b < kBins; ++b) noise[b] += fft_->power(b) / float(quiet);
  }

  // Weighted overlap-add; Hann² at a quarter-frame hop sums to 1.5, and FFTW leaves a factor N.
  std::vector<float> out(padded.size(), 0.0f);
  std::vector<float> gain(kBins, 1.0f);
  const float scale = 1.0f / (1.5f * float(kFrame));
  for (std::size_t f = 0; f < frames; ++f) {
    fft_->load(padded, f);
    for (std::size_t b = 0; b < kBins; ++b) {
      const float p = fft_->power(b);
      const float raw = p > 0 ? std::max(kFloor, 1.0f - kOverSubtraction * noise[b] / p) : kFloor;
      // Gains rise at once and fall gradually, which keeps the residue from warbling.
      gain[b] = std::max(raw, 0.6f * gain[b] + 0.4f * raw);
      fft_->spectrum.p[b][0] *= gain[b];
      fft_->spectrum.p[b][1] *= gain[b];
    }
    fftwf_execute(fft_->inverse.p);
    for (std::size_t i = 0; i < kFrame; ++i) {
      out[f * kHop + i] += fft_->time.p[i] * fft_->window[i] * scale;
    }
  }
  std::copy(out.begin() + kFrame, out.begin() + kFrame + std::ptrdiff_t(samples.size()),
            samples.begin());
}

}  // namespace lyrafold::mixing
