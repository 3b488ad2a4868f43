#pragma once
// The steps of a song job, their names in the log and their share of the job's progress.

#include <string_view>

namespace lyrafold::worker {

enum class Stage { download, decode, tempo_key, separate, waveform, pitch, chart, upload, finish };

struct StageInfo {
  std::string_view name;
  int from;  // progress in percent when the step starts
  int to;    // ... and when it ends
};

constexpr StageInfo stage_info(Stage stage) {
  switch (stage) {
    case Stage::download:
      return {"download", 0, 8};
    case Stage::decode:
      return {"decode", 8, 15};
    case Stage::tempo_key:
      return {"tempo_key", 15, 22};
    case Stage::separate:
      return {"separate", 22, 55};
    case Stage::waveform:
      return {"waveform", 55, 62};
    case Stage::pitch:
      return {"pitch", 62, 75};
    case Stage::chart:
      return {"chart", 75, 78};
    case Stage::upload:
      return {"upload", 78, 98};
    case Stage::finish:
      return {"finish", 98, 100};
  }
  return {"?", 0, 0};
}

// Whole percent of the job when `stage` is `fraction` (0..1) done.
constexpr int job_percent(Stage stage, double fraction) {
  const StageInfo info = stage_info(stage);
  const double f = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
  return info.from + static_cast<int>(f * (info.to - info.from));
}

}  // namespace lyrafold::worker
