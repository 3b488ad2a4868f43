#pragma once
// A mix job's rows turned into what the mixing library takes: the frozen takes of `params.takes`
// with their singers and line texts, each with the local file it is downloaded to.

#include <filesystem>
#include <vector>

#include "mixing/mix_types.h"
#include "support/json.h"
#include "support/result.h"
#include "worker/queue_client.h"

namespace lyrafold::worker {

struct MixJobRows {
  const Json& params;
  const Json& chart;
  const std::vector<TakeRow>& takes;
  const std::vector<PlayerRow>& players;
};

struct FrozenTake {
  mixing::MixTake take;      // path: where it is downloaded to
  std::string storage_path;  // empty when the take's row is gone
};

// In the order of `params.takes`; a bad list answers kBadSettings. A take id without a row stays
// in the list without a storage path, so that the job fails with the missing take's sentence.
Result<std::vector<FrozenTake>> frozen_takes(const MixJobRows& rows,
                                             const std::filesystem::path& folder);

}  // namespace lyrafold::worker
