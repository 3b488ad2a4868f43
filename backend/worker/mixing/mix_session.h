#pragma once
// The whole mix: instrumental (and quietly the original voice), every take placed and
// processed, the preset's colour, the loudness target, and the two files. Pure over local
// files: the service downloads, calls this, uploads and reports.

#include "mixing/mix_types.h"
#include "support/result.h"

namespace lyrafold::mixing {

// The reveal plays at most 363 s; a longer instrumental is faded out and cut there.
inline constexpr std::int64_t kMaxMixSamples = 363LL * 48000;
// The app downloads at most this many bytes per file.
inline constexpr std::uintmax_t kMaxFileBytes = 220000000;

Result<MixOutput> mix_session(const MixInputs& inputs, const MixParams& params,
                              const ProgressFn& progress = {});

}  // namespace lyrafold::mixing
