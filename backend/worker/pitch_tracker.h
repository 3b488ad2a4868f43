#pragma once
// Reference pitch of the vocal guide: one fundamental frequency per fixed hop, 0 where nothing
// is sung (aubio's YIN in its FFT form on a 16 kHz copy of the voice).

#include <vector>

#include "support/result.h"

namespace lyrafold::worker {

inline constexpr int kPitchHopMs = 10;

struct PitchSettings {
  float min_hz = 65.0f;      // below a low male voice
  float max_hz = 1100.0f;    // above a high soprano
  float confidence = 0.75f;  // YIN confidence below this is unvoiced
  float silence_db = -50.0f;
};

// `voice` at 48 kHz (its memory is reused); one value per kPitchHopMs for ceil(duration / hop)
// hops, rounded to 0.1 Hz.
Result<std::vector<float>> track_pitch(std::vector<float> voice, PitchSettings settings = {});

}  // namespace lyrafold::worker
