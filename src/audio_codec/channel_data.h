#pragma once
// Sample data as the engine passes it around: one float array per channel, never interleaved.

#include <cstdint>
#include <vector>

namespace lyrafold {

using ChannelData = std::vector<std::vector<float>>;

inline constexpr std::uint32_t kEngineRate = 48000;

}  // namespace lyrafold
