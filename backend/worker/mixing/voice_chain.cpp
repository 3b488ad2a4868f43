/*
 * Readies a single take for the mix by running it through high-pass, noise reduction, optional
 * pitch correction, level and compression, in that order. Levelling comes after the cleanup and
 * just before the compressor, so the compressor's fixed threshold meets every take at about the
 * same loudness.
 */
#include "mixing/voice_chain.h"

#include <algorithm>
#include <cmath>

#include "audio_codec/channel_data.h"
#include "mixing/biquad.h"
#include "mixing/compressor.h"
#include "mixing/loudness_meter.h"

namespace lyrafold::mixing {
namespace {

constexpr double kHighPassHz = 80;
constexpr double kMaxLevelGainDb = 30;  // a nearly silent take is not blown up into noise

// Fourth-order Butterworth: rumble, handling noise and pops go, the voice stays.
void high_pass(std::vector<float>& take) {
  for (double q : {0.5412, 1.3066}) Biquad::high_pass(kEngineRate, kHighPassHz, q).process(take);
}

void level(std::vector<float>& take) {
  // integrated_lufs reads ChannelData, so the take is moved into a one-channel view and moved
  // back.
  ChannelData view(1);
  view[0] = std::move(take);
  const double lufs = integrated_lufs(view);
  take = std::move(view[0]);
  // When the loudness is not finite, the take keeps its level.
  if (!std::isfinite(lufs)) return;
  // A take at -45 LUFS gets +25 dB; one at -55 LUFS is held to +30 dB.
  const double gain_db = std::clamp(kTakeLevelLufs - lufs, -kMaxLevelGainDb, kMaxLevelGainDb);
  const double gain = std::pow(10.0, gain_db / 20);
  for (float& s : take) s = static_cast<float>(s * gain);
}

}  // namespace

// Both are held by reference and must outlive the chain.
VoiceChain::VoiceChain(const MixParams& params, const ReferencePitch& reference)
    : params_(params), reference_(reference) {}

void VoiceChain::process(std::vector<float>& take, std::int64_t start_sample) {
  high_pass(take);
  noise_.process(take);
  if (params_.pitch_correction) pitch_.process(take, start_sample, reference_, params_.strength);
  level(take);
  compress(take,
           CompressorSettings{.threshold_db = -24,
                              .ratio = 2.5,
                              .knee_db = 6,
                              .attack_ms = 8,
                              .release_ms = 120,
                              .makeup_db = 2},
           kEngineRate);
}

}  // namespace lyrafold::mixing
