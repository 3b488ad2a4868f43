#pragma once
// Stage progress turned into one percentage over the whole mix.

#include "mixing/mix_types.h"

namespace lyrafold::mixing {

class ProgressReporter {
 public:
  explicit ProgressReporter(const ProgressFn& fn) : fn_(fn) {}
  void operator()(MixStage stage, double fraction) const;

 private:
  const ProgressFn& fn_;
};

}  // namespace lyrafold::mixing
