#pragma once
// The records that cross the command channel, with their JSON forms (compact, keys in
// declaration order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/pitch_track.h"
#include "support/json.h"

namespace lyrafold {

struct Line {
  std::string id;
  double start_ms = 0;
  double end_ms = 0;
  double number = 0;  // as the singer sees it (1, 2, …); 0: not given
};

struct Request {
  std::string mode;
  double delay_ms = 0;
  bool scheduled = false;
  // A scheduled start as an instant of the engine's monotonic clock (audio_clock), in ms: unlike
  // `delayMs` it does not depend on when the command arrives.
  std::optional<double> start_at_ms;
  std::optional<std::string> source;
  std::optional<std::string> guide;
  float guide_gain = 0;
  double source_gain = 1;  // the editor turns the instrumental down while listening
  std::optional<std::string> input;
  std::optional<std::string> output;
  double start_ms = 0;
  double end_ms = 0;
  double latency_ms = 0;
  std::string user_id;
  std::string session_id;
  std::vector<Line> lines;
  // The chart's reference pitch, for scoring takes of a song without a vocal guide.
  std::optional<PitchTrack> reference_pitch;
};

// How a take relates to the song's vocal guide at the same positions (take_score.h). Takes saved
// before scoring existed have none.
struct TakeScore {
  double in_tune_percent = 0;          // voiced frames within 50 cents, octaves folded
  std::optional<double> median_cents;  // signed, positive: sharp; none without voiced frames
  std::optional<double> timing_ms;     // positive: late; none when no phrasing lines up
  double peak_dbfs = 0;
  bool clipping = false;
  bool too_quiet = false;
  std::optional<double> bleed_db;  // the instrumental's level in the take; none: not heard
};

struct Take {
  std::uint64_t created_at_ms = 0;
  std::string id;
  std::string user_id;
  std::string session_id;
  std::string line_id;
  std::uint64_t duration_samples = 0;
  std::int64_t song_start_sample = 0;
  std::int64_t latency_offset_samples = 0;
  std::optional<TakeScore> score;  // written as "score" only when present
};

struct AudioStatus {
  bool running = false;
  std::string phase;
  double position_ms = 0;
  // While playing: the buffer that begins at `heard_ms` is heard at `heard_at_ns` (the host's
  // monotonic clock), and nothing after `written_ms` has been written yet. audio_status reads the
  // position heard at the moment it is asked (buffers are written well ahead of being heard).
  // Not part of the JSON.
  std::optional<std::int64_t> heard_at_ns;
  double heard_ms = 0;
  double written_ms = 0;
  float peak = 0;
  std::string error;
  std::vector<Take> takes;
  std::optional<double> latency_ms;
};

struct AudioDevices {
  std::optional<std::string> default_input;
  std::optional<std::string> default_output;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

struct RuntimeInfo {
  std::string platform;
  std::string architecture;
  std::string version;
  std::string audio_engine;
};

Json to_json(const TakeScore& score);
Json to_json(const Take& take);
Json to_json(const AudioStatus& status);
Json to_json(const AudioDevices& devices);
Json to_json(const RuntimeInfo& info);
Json to_json(const std::vector<Take>& takes);

}  // namespace lyrafold
