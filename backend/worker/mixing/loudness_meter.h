#pragma once
// Loudness figures after EBU R 128 (libebur128) over whole channel data at 48 kHz.

#include "audio_codec/channel_data.h"

namespace lyrafold::mixing {

// Integrated loudness in LUFS; −infinity when everything lies below the gate.
double integrated_lufs(const ChannelData& channels);

// The largest true peak of any channel in dBTP (4× oversampled); −infinity for silence.
double true_peak_dbtp(const ChannelData& channels);

}  // namespace lyrafold::mixing
