#pragma once
// Stem separation without a trained model: a short-time Fourier centre extraction. Per time and
// frequency bin a soft mask is built from how similar the two channels are (smoothed
// cross-spectrum, in phase) and where the bin is panned; the masked mid signal is the vocal
// guide, and the mix minus it (per channel) the instrumental. A voice mixed in the centre over a
// wide instrumental separates well; whatever else sits in the centre (bass, kick) follows the
// voice unless it lies outside the voice band.
//
// Mono input (one channel, or two practically equal channels) carries no panning to tell the
// voice from the rest: the instrumental is then the mix unchanged and there is no vocal stem.

#include "worker/stem_separator.h"

namespace lyrafold::worker {

struct CentreExtractorSettings {
  std::size_t fft_size = 4096;    // 85 ms at 48 kHz
  std::size_t hop = 1024;         // 75 % overlap
  float smoothing = 0.6f;         // per-frame recursion of the cross-spectra
  float similarity_floor = 0.6f;  // in-phase similarity below this gives no voice at all
  float panning_width = 0.35f;    // Gaussian width of the centre in the panning index
  float low_hz = 90.0f;           // the voice band, with soft edges of one octave
  float high_hz = 9000.0f;
  float mono_side_ratio = 1e-4f;  // side/mid energy below this counts as mono
};

class CentreExtractor final : public StemSeparator {
 public:
  explicit CentreExtractor(CentreExtractorSettings settings = {}) : settings_(settings) {}
  Result<Stems> separate(ChannelData mix, const StepProgress& progress) const override;

 private:
  CentreExtractorSettings settings_;
};

// The plain baseline: mid (L+R)/2 as vocals, side (L−R)/2 and (R−L)/2 as instrumental.
Stems mid_side_split(const ChannelData& mix);

// True when the stereo mix has (next to) no side signal.
bool is_practically_mono(const ChannelData& mix, float side_ratio);

}  // namespace lyrafold::worker
