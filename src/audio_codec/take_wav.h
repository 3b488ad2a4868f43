#pragma once
// Take audio files: RIFF WAVE, mono, 48 kHz, 24-bit PCM in the extensible format, 68-byte header.

#include <cstdint>
#include <filesystem>
#include <span>

#include "support/result.h"

namespace lyrafold {

inline constexpr std::uint32_t kTakeWavHeaderBytes = 68;

// Replaces any existing file. Does not fsync: the caller decides about durability. On failure
// the operating system's description of the error.
Status write_take_wav(const std::filesystem::path& path, std::span<const float> samples);

// One sample as stored: clamped to ±1, scaled by 2^23 − 1, rounded half away from zero, NaN → 0.
std::int32_t take_wav_sample(float x);

}  // namespace lyrafold
