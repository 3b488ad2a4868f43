#pragma once
// The signals a take is scored on: mono at 8 kHz. A singing voice's pitch and phrasing, and
// whether the instrumental sits in the microphone, all show well below 4 kHz, and the smaller
// rate keeps scoring a small part of the work after a run.

#include <cstdint>
#include <span>
#include <vector>

#include "audio_codec/channel_data.h"

namespace lyrafold {

inline constexpr std::uint32_t kAnalysisRate = 8000;
inline constexpr std::size_t kAnalysisStep = kEngineRate / kAnalysisRate;

// Every sixth sample of a triangular low-pass (11 taps) of the 48 kHz samples.
std::vector<float> to_analysis_rate(std::span<const float> at_engine_rate);

// The channels' mean, at the analysis rate.
std::vector<float> mono_analysis(const ChannelData& at_engine_rate);

// `length` samples of `signal` from `start` on; positions outside it are silence.
std::vector<float> analysis_segment(std::span<const float> signal, std::int64_t start,
                                    std::size_t length);

}  // namespace lyrafold
