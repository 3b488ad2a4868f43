#pragma once
// What a stem separator answers, and the interface a model-based separator can implement later.

#include <functional>

#include "audio_codec/channel_data.h"
#include "support/result.h"

namespace lyrafold::worker {

// Fraction 0..1 of the step done.
using StepProgress = std::function<void(double)>;

struct Stems {
  ChannelData instrumental;  // as many channels as the mix
  ChannelData vocals;        // empty when the mix gives no way to find the voice (mono)
};

class StemSeparator {
 public:
  virtual ~StemSeparator() = default;
  // Takes the mix (48 kHz, one or two channels of equal length) and may reuse its memory.
  virtual Result<Stems> separate(ChannelData mix, const StepProgress& progress) const = 0;
};

}  // namespace lyrafold::worker
