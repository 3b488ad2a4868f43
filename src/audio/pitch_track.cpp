#include "audio/pitch_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/analysis_signal.h"
#include "audio/correlation.h"

namespace lyrafold {
namespace {

constexpr std::size_t kWindow = 128;                   // 16 ms
constexpr std::size_t kMaxLag = kAnalysisRate / 70;    // 114: 70 Hz
constexpr std::size_t kMinLag = kAnalysisRate / 1000;  // 8: 1000 Hz
constexpr std::size_t kFrame = kWindow + kMaxLag;      // samples one frame reads
static_assert(kFrame == kPitchFrame);
// Lags up to kMaxLag of a kWindow window never reach past the frame, so no circular wrap.
constexpr std::size_t kTransform = 256;
constexpr std::size_t kHop = kAnalysisRate * 20 / 1000;  // 160
static_assert(kHop == kPitchHop);
// Below this the frame is silence or room noise (about −50 dBFS RMS).
constexpr double kVoicedEnergy = 1e-5 * kWindow;
// YIN's absolute threshold on the normalised difference.
constexpr double kThreshold = 0.2;

static_assert(kFrame <= kTransform);

struct FrameScratch {
  std::vector<float> r = std::vector<float>(kMaxLag + 1);
  std::vector<double> energy = std::vector<double>(kFrame + 1);
  std::vector<double> cmnd = std::vector<double>(kMaxLag + 1, 1.0);
  std::vector<float> padded = std::vector<float>(kFrame);
};

// The period in samples (fractional), or 0 when the frame has no clear one.
double frame_period(std::span<const float> frame, Correlator& correlator, FrameScratch& scratch) {
  // energy[j] = Σ_{i<j} x², so a window from τ has energy[τ + W] − energy[τ].
  std::vector<double>& energy = scratch.energy;
  energy[0] = 0;
  for (std::size_t i = 0; i < kFrame; ++i)
    energy[i + 1] = energy[i] + static_cast<double>(frame[i]) * frame[i];
  const double e0 = energy[kWindow];
  // Silence and room noise need no transform.
  if (e0 < kVoicedEnergy) return 0;
  std::vector<float>& r = scratch.r;
  correlator.correlate(frame.first(kWindow), frame, r);
  std::vector<double>& cmnd = scratch.cmnd;
  double running = 0;
  for (std::size_t tau = 1; tau <= kMaxLag; ++tau) {
    const double et = energy[tau + kWindow] - energy[tau];
    const double d = std::max(0.0, e0 + et - 2.0 * r[tau]);
    running += d;
    cmnd[tau] = running > 0 ? d * static_cast<double>(tau) / running : 1.0;
  }
  std::size_t best = 0;
  for (std::size_t tau = kMinLag; tau <= kMaxLag; ++tau) {
    if (cmnd[tau] >= kThreshold) continue;
    while (tau + 1 <= kMaxLag && cmnd[tau + 1] < cmnd[tau]) ++tau;
    best = tau;
    break;
  }
  if (best == 0) return 0;
  if (best == kMinLag || best == kMaxLag) return static_cast<double>(best);
  // Parabola through the three differences around the dip.
  const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
  const double denominator = a - 2 * b + c;
  const double shift = denominator > 0 ? 0.5 * (a - c) / denominator : 0.0;
  return static_cast<double>(best) + std::clamp(shift, -0.5, 0.5);
}

}  // namespace

PitchTrack pitch_track(std::span<const float> samples) {
  CorrelatorSet transforms;
  return pitch_track(samples, transforms);
}

PitchTrack pitch_track(std::span<const float> samples, CorrelatorSet& transforms) {
  if (samples.size() < kFrame) return {};
  const std::size_t frames = (samples.size() - kFrame) / kHop + 1;
  return {kPitchHopMs, pitch_frames(samples, 0, kHop, frames, transforms)};
}

std::vector<float> pitch_frames(std::span<const float> signal, std::int64_t first, std::size_t hop,
                                std::size_t count, CorrelatorSet& transforms) {
  std::vector<float> f0_hz;
  f0_hz.reserve(count);
  Correlator& correlator = transforms.of_size(kTransform);
  FrameScratch scratch;
  const auto size = static_cast<std::int64_t>(signal.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t from = first + static_cast<std::int64_t>(k * hop);
    std::span<const float> frame;
    if (from >= 0 && from + static_cast<std::int64_t>(kFrame) <= size) {
      frame = signal.subspan(static_cast<std::size_t>(from), kFrame);
    } else {
      scratch.padded = analysis_segment(signal, from, kFrame);
      frame = scratch.padded;
    }
    const double period = frame_period(frame, correlator, scratch);
    f0_hz.push_back(period > 0 ? static_cast<float>(kAnalysisRate / period) : 0.0f);
  }
  return f0_hz;
}

PitchTrack resample_track(const PitchTrack& track, double from_ms, std::size_t count) {
  PitchTrack out;
  out.f0_hz.resize(count, 0.0f);
  if (track.hop_ms <= 0) return out;
  for (std::size_t k = 0; k < count; ++k) {
    // The centre of this module's frame, on the other track's grid.
    const double ms = from_ms + static_cast<double>(k) * kPitchHopMs +
                      1000.0 * static_cast<double>(kFrame) / 2.0 / kAnalysisRate;
    const double index = std::round(ms / track.hop_ms);
    if (index < 0 || index >= static_cast<double>(track.f0_hz.size())) continue;
    out.f0_hz[k] = track.f0_hz[static_cast<std::size_t>(index)];
  }
  return out;
}

}  // namespace lyrafold
