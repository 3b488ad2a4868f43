/*
 * Turns the records that cross the command channel into Json, one overload per record, each
 * assigning keys in the order the fields are declared. Absent or non-finite values become null
 * through two helpers, and the overloads nest: a status writes its takes and each take its score.
 */
#include "audio/records.h"

#include <cmath>

namespace lyrafold {
namespace {

// An absent text becomes null rather than an empty string, so a missing default device stays
// distinct from one with an empty name.
Json optional_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// Absent, NaN and infinite values all become null because JSON has no spelling for the non-finite
// ones; a median of NaN is written as null, one of 12.5 as 12.5.
Json optional_number(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

}  // namespace

Json to_json(const TakeScore& score) {
  Json json = Json::object();
  json["inTunePercent"] = score.in_tune_percent;
  json["medianCents"] = optional_number(score.median_cents);
  json["timingMs"] = optional_number(score.timing_ms);
  json["peakDbfs"] = score.peak_dbfs;
  json["clipping"] = score.clipping;
  json["tooQuiet"] = score.too_quiet;
  json["bleedDb"] = optional_number(score.bleed_db);
  return json;
}

Json to_json(const Take& take) {
  Json json = Json::object();
  json["createdAtMs"] = take.created_at_ms;
  json["id"] = take.id;
  json["userId"] = take.user_id;
  json["sessionId"] = take.session_id;
  json["lineId"] = take.line_id;
  json["durationSamples"] = take.duration_samples;
  json["songStartSample"] = take.song_start_sample;
  json["latencyOffsetSamples"] = take.latency_offset_samples;
  // A take without a score gets no "score" key at all, not a null one.
  if (take.score) json["score"] = to_json(*take.score);
  return json;
}

Json to_json(const std::vector<Take>& takes) {
  Json json = Json::array();
  for (const auto& take : takes) json.push_back(to_json(take));
  return json;
}

Json to_json(const AudioStatus& status) {
  Json json = Json::object();
  json["running"] = status.running;
  json["phase"] = status.phase;
  // A non-finite position cannot be written as JSON; the engine never produces one.
  json["positionMs"] = std::isfinite(status.position_ms) ? status.position_ms : 0.0;
  json["peak"] = float32_json(status.peak);
  json["error"] = status.error;
  json["takes"] = to_json(status.takes);
  // An absent latency is written as null; a present one goes through float64_json.
  json["latencyMs"] = status.latency_ms ? float64_json(*status.latency_ms) : Json(nullptr);
  return json;
}

Json to_json(const AudioDevices& devices) {
  Json json = Json::object();
  json["defaultInput"] = optional_text(devices.default_input);
  json["defaultOutput"] = optional_text(devices.default_output);
  json["inputs"] = devices.inputs;
  json["outputs"] = devices.outputs;
  return json;
}

Json to_json(const RuntimeInfo& info) {
  Json json = Json::object();
  json["platform"] = info.platform;
  json["architecture"] = info.architecture;
  json["version"] = info.version;
  json["audioEngine"] = info.audio_engine;
  return json;
}

}  // namespace lyrafold
