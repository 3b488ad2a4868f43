/*
 * Turns a metadata file's text back into a Take, with one strict reader per value type. A required
 * key of the wrong kind refuses the whole take, while a score that does not read only leaves the
 * score empty. take_json_text is the writing side, through to_json.
 */
#include "audio/take_json.h"

#include <cstdint>
#include <limits>

namespace lyrafold {
namespace {

// A fraction such as 5.0 is refused: the writer only ever writes integer literals.
std::optional<std::uint64_t> read_u64(const Json& value) {
  // The parser does not class negative literals or fractions as unsigned numbers, so both are
  // refused.
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    // Unsigned values above the signed maximum are refused instead of wrapping, for example
    // 9223372036854775808.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<double> read_number(const Json& value) {
  // Any number is accepted here, integer or fraction, and read as a double.
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

// A score that does not read is left out: the take itself is still whole.
std::optional<TakeScore> read_score(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto member = [&](const char* key) -> const Json& {
    // A reference is returned, so the fallback for an absent key must outlive the call; a default
    // Json is null, which read_number and is_boolean both refuse.
    static const Json missing;
    const auto it = json.find(key);
    return it == json.end() ? missing : *it;
  };
  const auto in_tune = read_number(member("inTunePercent"));
  const auto peak = read_number(member("peakDbfs"));
  const Json& clipping = member("clipping");
  const Json& too_quiet = member("tooQuiet");
  if (!in_tune || !peak || !clipping.is_boolean() || !too_quiet.is_boolean()) return std::nullopt;
  // inTunePercent, peakDbfs, clipping and tooQuiet are required; medianCents, timingMs and bleedDb
  // are optional and stay empty when missing or not numeric.
  return TakeScore{*in_tune,
                   read_number(member("medianCents")),
                   read_number(member("timingMs")),
                   *peak,
                   clipping.get<bool>(),
                   too_quiet.get<bool>(),
                   read_number(member("bleedDb"))};
}

}  // namespace

std::optional<Take> parse_take_json(std::string_view text) {
  // With exceptions off, text that does not parse yields a discarded value, which is_object
  // rejects.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  const auto field = [&](const char* key) -> const Json& {
    static const Json missing;  // null: refused by every reader
    const auto it = json.find(key);
    return it == json.end() ? missing : *it;
  };
  const auto created = read_u64(field("createdAtMs"));
  const auto id = read_text(field("id"));
  const auto user_id = read_text(field("userId"));
  const auto session_id = read_text(field("sessionId"));
  const auto line_id = read_text(field("lineId"));
  const auto duration = read_u64(field("durationSamples"));
  const auto song_start = read_i64(field("songStartSample"));
  const auto latency = read_i64(field("latencyOffsetSamples"));
  if (!created || !id || !user_id || !session_id || !line_id || !duration || !song_start ||
      !latency)
    return std::nullopt;
  return Take{*created,    *id,      *user_id,
              *session_id, *line_id, *duration,
              *song_start, *latency, read_score(field("score"))};
}

std::string take_json_text(const Take& take) { return dump_compact(to_json(take)); }

}  // namespace lyrafold
