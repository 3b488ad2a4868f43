/*
 * Splits a stereo mix into a vocal guide and an instrumental by short-time Fourier masking.
 * separate() frames both channels with a root-Hann window and transforms them with RealFft. One
 * CentreMask, whose per-bin smoothed spectra carry across frames, then weights the mid spectrum of
 * each frame. The inverse frames are overlap-added into the voice signal, which is subtracted from
 * each channel; is_practically_mono() decides first whether any of this runs.
 */
#include "worker/centre_extractor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "audio_codec/channel_data.h"
#include "worker/fft_frames.h"

namespace lyrafold::worker {

namespace {

// Weight of the voice band per bin: 1 inside, falling to 0 over one octave outside.
std::vector<float> band_weights(const CentreExtractorSettings& s, std::size_t bins) {
  std::vector<float> weights(bins);
  const double bin_hz = static_cast<double>(kEngineRate) / static_cast<double>(s.fft_size);
  for (std::size_t k = 0; k < bins; ++k) {
    const double f = std::max(1.0, static_cast<double>(k) * bin_hz);
    // below is 1 at low_hz and 0 one octave under it, and above is 0 one octave over high_hz: with
    // low_hz 90 a bin at 45 Hz gets 0 and one at 90 Hz gets 1, and with high_hz 9000 a bin at
    // 18000 Hz gets 0.
    const double below = std::log2(f / s.low_hz) + 1.0;
    const double above = 1.0 - std::log2(f / s.high_hz);
    weights[k] = static_cast<float>(std::clamp(std::min(below, above), 0.0, 1.0));
  }
  return weights;
}

// Reads one windowed frame starting at `start` (which may lie before 0 or run past the end).
void windowed_frame(const std::vector<float>& channel, std::ptrdiff_t start,
                    const std::vector<float>& window, std::vector<float>& frame) {
  const auto n = static_cast<std::ptrdiff_t>(channel.size());
  for (std::size_t j = 0; j < window.size(); ++j) {
    const std::ptrdiff_t i = start + static_cast<std::ptrdiff_t>(j);
    frame[j] = (i >= 0 && i < n) ? channel[static_cast<std::size_t>(i)] * window[j] : 0.0f;
  }
}

// The centre's share of each bin, from the smoothed auto- and cross-spectra.
struct CentreMask {
  const CentreExtractorSettings& s;
  std::vector<float> band;
  // Per-bin running averages of |L|², |R|² and L·conj(R) that persist from frame to frame, so the
  // mask must be called once per bin per frame, in time order.
  std::vector<float> ll, rr;
  std::vector<std::complex<float>> lr;

  CentreMask(const CentreExtractorSettings& settings, std::size_t bins)
      : s(settings), band(band_weights(settings, bins)), ll(bins), rr(bins), lr(bins) {}

  float operator()(std::size_t k, std::complex<float> left, std::complex<float> right) {
    const float a = s.smoothing;
    // The state starts at zero, so the first frames hold only (1 - a) of their energy, but
    // similarity and panning are ratios of these sums and that scale cancels.
    ll[k] = a * ll[k] + (1 - a) * std::norm(left);
    rr[k] = a * rr[k] + (1 - a) * std::norm(right);
    lr[k] = a * lr[k] + (1 - a) * left * std::conj(right);
    const float energy = ll[k] + rr[k] + 1e-20f;
    const float similarity = 2.0f * lr[k].real() / energy;  // 1 only for equal, in-phase bins
    const float panning = (ll[k] - rr[k]) / energy;         // 0 in the centre
    // Rescales similarity above the floor to 0..1: with floor 0.6, a similarity of 0.8 gives 0.5
    // and anything at or below 0.6 gives 0.
    const float alike =
        std::clamp((similarity - s.similarity_floor) / (1.0f - s.similarity_floor), 0.0f, 1.0f);
    // A Gaussian in the panning index: with width 0.35, a bin panned to 0.35 keeps exp(-1), about
    // 0.37.
    const float centred = std::exp(-(panning / s.panning_width) * (panning / s.panning_width));
    return alike * centred * band[k];
  }
};

}  // namespace

bool is_practically_mono(const ChannelData& mix, float side_ratio) {
  if (mix.size() < 2) return true;
  double mid = 0.0, side = 0.0;
  for (std::size_t i = 0; i < mix[0].size(); ++i) {
    const double l = mix[0][i], r = mix[1][i];
    mid += (l + r) * (l + r);
    side += (l - r) * (l - r);
  }
  // Silence gives 0 <= 0 and counts as mono; R = 0.99 L gives a side/mid ratio of about 2.5e-5,
  // which is mono under the default ratio 1e-4.
  return side <= static_cast<double>(side_ratio) * mid;
}

Stems mid_side_split(const ChannelData& mix) {
  const std::size_t n = mix[0].size();
  Stems stems{ChannelData(2, std::vector<float>(n)), ChannelData(1, std::vector<float>(n))};
  for (std::size_t i = 0; i < n; ++i) {
    const float l = mix[0][i], r = mix[1][i];
    stems.vocals[0][i] = 0.5f * (l + r);
    stems.instrumental[0][i] = 0.5f * (l - r);
    stems.instrumental[1][i] = 0.5f * (r - l);
  }
  return stems;
}

Result<Stems> CentreExtractor::separate(ChannelData mix, const StepProgress& progress) const {
  if (mix.empty()) return fail("Die Audiodaten sind leer.");
  if (is_practically_mono(mix, settings_.mono_side_ratio)) {
    mix.resize(1);  // two equal channels carry nothing a second channel would add
    return Stems{std::move(mix), {}};
  }
  const std::size_t n = mix[0].size();
  const std::size_t size = settings_.fft_size, hop = settings_.hop;
  RealFft fft(size);
  std::vector<float> window = hann_window(size);
  for (float& w : window) w = std::sqrt(w);  // the same root-Hann for analysis and synthesis
  // Hann windows at a quarter-frame hop overlap-add to size / (2 hop); FFTW adds a factor size.
  const float scale = 1.0f / (static_cast<float>(size) * static_cast<float>(size) /
                              (2.0f * static_cast<float>(hop)));

  CentreMask mask(settings_, fft.bins());
  std::vector<float> frame_l(size), frame_r(size), frame_v(size);
  std::vector<std::complex<float>> spec_l(fft.bins()), spec_r(fft.bins()), spec_v(fft.bins());
  std::vector<float> voice(n, 0.0f);

  // Starting size - hop samples before 0 puts every sample, the first one included, into size /
  // hop frames (4 with the defaults), which the overlap-add gain relies on.
  const auto first = -static_cast<std::ptrdiff_t>(size - hop);
  const auto end = static_cast<std::ptrdiff_t>(n);
  const auto frames =
      static_cast<std::size_t>((end - first) / static_cast<std::ptrdiff_t>(hop) + 1);
  std::size_t done = 0;
  // For n = 10000 with the defaults, start runs -3072, -2048, … 9216, giving 13 frames, the same
  // as frames = 13072 / 1024 + 1.
  for (std::ptrdiff_t start = first; start < end; start += static_cast<std::ptrdiff_t>(hop)) {
    windowed_frame(mix[0], start, window, frame_l);
    windowed_frame(mix[1], start, window, frame_r);
    fft.forward(frame_l, spec_l);
    fft.forward(frame_r, spec_r);
    for (std::size_t k = 0; k < fft.bins(); ++k)
      spec_v[k] = mask(k, spec_l[k], spec_r[k]) * 0.5f * (spec_l[k] + spec_r[k]);
    fft.inverse(spec_v, frame_v);
    for (std::size_t j = 0; j < size; ++j) {
      const std::ptrdiff_t i = start + static_cast<std::ptrdiff_t>(j);
      // With the defaults, scale is 1 / (4096 · 2) = 1/8192: the squared root-Hann windows sum to
      // 2 at every sample, and the inverse FFT multiplies by 4096.
      if (i >= 0 && i < end) voice[static_cast<std::size_t>(i)] += frame_v[j] * window[j] * scale;
    }
    if (progress && ++done % 512 == 0)
      progress(static_cast<double>(done) / static_cast<double>(frames));
  }
  for (std::size_t i = 0; i < n; ++i) {
    mix[0][i] -= voice[i];
    mix[1][i] -= voice[i];
  }
  if (progress) progress(1.0);
  Stems stems{std::move(mix), ChannelData(1)};
  stems.vocals[0] = std::move(voice);
  return stems;
}

}  // namespace lyrafold::worker
