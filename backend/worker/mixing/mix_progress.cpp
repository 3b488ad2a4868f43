#include "mixing/mix_progress.h"

#include <algorithm>
#include <cmath>

namespace lyrafold::mixing {
namespace {

// Where each stage starts on the 0…100 scale, roughly by its share of the time.
int stage_start(MixStage stage) {
  switch (stage) {
    case MixStage::instrumental:
      return 0;
    case MixStage::voices:
      return 10;
    case MixStage::colour:
      return 70;
    case MixStage::loudness:
      return 78;
    case MixStage::files:
      return 88;
  }
  return 0;
}

int stage_end(MixStage stage) {
  return stage == MixStage::files ? 100 : stage_start(static_cast<MixStage>(int(stage) + 1));
}

}  // namespace

void ProgressReporter::operator()(MixStage stage, double fraction) const {
  if (!fn_) return;
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int from = stage_start(stage), to = stage_end(stage);
  fn_({stage, fraction, from + int(std::floor(fraction * (to - from)))});
}

}  // namespace lyrafold::mixing
