/*
 * Feeds the mono signal to aubio's tempo tracker in 512-sample hops and reads its final BPM and
 * confidence. The result is kept only when it is finite, within 40..240 and confident enough;
 * otherwise kFallbackBpm.
 */
#include "worker/tempo.h"

#include <cmath>

#include "audio_codec/channel_data.h"
#include "worker/aubio_handles.h"

namespace lyrafold::worker {

namespace {

// aubio names a tempo even for silence; its confidence tells a beat from none.
constexpr double kMinConfidence = 0.05;

}  // namespace

double estimate_bpm(std::span<const float> mono) {
  constexpr uint_t kWindow = 1024, kHop = 512;
  TempoPtr tempo(new_aubio_tempo("default", kWindow, kHop, kEngineRate));
  FvecPtr in(new_fvec(kHop)), out(new_fvec(2));
  // If any aubio object cannot be created, the fallback tempo is returned instead of an error.
  if (!tempo || !in || !out) return kFallbackBpm;
  for (std::size_t start = 0; start < mono.size(); start += kHop) {
    for (uint_t i = 0; i < kHop; ++i)
      in->data[i] = start + i < mono.size() ? mono[start + i] : 0.0f;
    aubio_tempo_do(tempo.get(), in.get(), out.get());
  }
  const double bpm = aubio_tempo_get_bpm(tempo.get());
  const double confidence = aubio_tempo_get_confidence(tempo.get());
  // The negated comparison also rejects a NaN confidence.
  if (!std::isfinite(bpm) || bpm < 40.0 || bpm > 240.0 || !(confidence >= kMinConfidence))
    return kFallbackBpm;
  // Rounds to 0.1 BPM: 127.46 → 1274.6 → 1275 → 127.5.
  return std::round(bpm * 10.0) / 10.0;
}

}  // namespace lyrafold::worker
