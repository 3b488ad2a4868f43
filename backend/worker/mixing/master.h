#pragma once
// The final loudness: integrated −14 LUFS, true peak at most −1 dBTP, never a clipped sample.

#include "audio_codec/channel_data.h"

namespace lyrafold::mixing {

inline constexpr double kTargetLufs = -14.0;
inline constexpr double kCeilingDbtp = -1.0;

struct MasterFigures {
  double integrated_lufs;  // −infinity for a mix that is silent to the meter
  double true_peak_dbtp;
};

MasterFigures master_loudness(ChannelData& mix);

}  // namespace lyrafold::mixing
