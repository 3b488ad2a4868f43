#pragma once
// Reading a mix job's `params` and the session chart's reference pitch from their JSON.

#include <nlohmann/json.hpp>

#include "mixing/mix_types.h"
#include "support/result.h"

namespace lyrafold::mixing {

// `preset`, `autotune`, `strength`, `guide` of a job row's `params` (`takes` and `partial` are
// the service's business).
Result<MixParams> mix_params_from_job(const nlohmann::json& params);

// The chart's `referencePitch`; a chart without one gives an empty contour (no correction).
Result<ReferencePitch> reference_pitch_from_chart(const nlohmann::json& chart);

}  // namespace lyrafold::mixing
