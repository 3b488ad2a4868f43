/*
 * Turns the JSON arguments of each shell command into typed structs and reports the first missing
 * or mistyped key as a German message. Each decoder creates an ArgumentReader, calls its readers
 * in a fixed order and ends with `finish`, which returns either the filled struct or the one
 * recorded error. The reader keeps only its first error, and every later read does nothing, so the
 * order of calls decides which key a message names. Nested decoding (`decode_start_args` →
 * `decode_request` → `decode_line` and the reference pitch) passes a growing `where` prefix such
 * as "request.lines[2]." so that a message names the full path of the key.
 */
#include "shell/arguments.h"

#include <cmath>
#include <limits>

namespace lyrafold {
namespace {

// wrong_type inserts these: with where "request." and key "mode", a non-string gives "Das Argument
// „request.mode“ muss ein Text sein."
constexpr std::string_view kText = "ein Text";
constexpr std::string_view kTextOrNull = "ein Text oder null";
constexpr std::string_view kNumber = "eine Zahl";
constexpr std::string_view kBoolean = "true oder false";
constexpr std::string_view kObject = "ein Objekt";
constexpr std::string_view kArray = "eine Liste";

// JSON numbers arrive as integers or fractions; a value beyond the float range becomes an
// infinity, which the handlers' range checks refuse.
float to_float(double value) {
  // A double beyond the float range cannot be cast directly without undefined behaviour, so both
  // ends map to an infinity first.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

ArgumentReader::ArgumentReader(const Json& object, std::string where)
    : object_(object), where_(std::move(where)) {}

void ArgumentReader::fail_with(std::string text) {
  // Only the first error is kept, so the message names the first failing key in read order.
  if (!error_) error_ = std::move(text);
}

void ArgumentReader::wrong_type(std::string_view key, std::string_view expected) {
  fail_with("Das Argument „" + where_ + std::string(key) + "“ muss " + std::string(expected) +
            " sein.");
}

// Null means either an earlier failure or a missing key, which this records; callers just return
// on null.
const Json* ArgumentReader::find(std::string_view key) {
  if (error_) return nullptr;
  const auto found = object_.find(key);
  if (found == object_.end()) {
    fail_with("Das Argument „" + where_ + std::string(key) + "“ fehlt.");
    return nullptr;
  }
  return &*found;
}

void ArgumentReader::text(std::string_view key, std::string& out) {
  const Json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_string()) return wrong_type(key, kText);
  out = value->get<std::string>();
}

// Looks the key up itself, since find would treat absence as an error; absent or null resets
// `out`, clearing any earlier value.
void ArgumentReader::optional_text(std::string_view key, std::optional<std::string>& out) {
  if (error_) return;
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) {
    out.reset();
    return;
  }
  if (!found->is_string()) return wrong_type(key, kTextOrNull);
  out = found->get<std::string>();
}

void ArgumentReader::number(std::string_view key, double& out) {
  const Json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_number()) return wrong_type(key, kNumber);
  out = value->get<double>();
}

void ArgumentReader::number(std::string_view key, float& out) {
  // Read as a double first; on failure `out` keeps its old value.
  double wide = 0;
  number(key, wide);
  if (!error_) out = to_float(wide);
}

void ArgumentReader::number_if_present(std::string_view key, double& out) {
  // The contains check makes absence no error; a present key, null included, goes through number
  // and its type check.
  if (error_ || !object_.contains(key)) return;
  number(key, out);
}

void ArgumentReader::number_if_present(std::string_view key, std::optional<double>& out) {
  if (error_ || !object_.contains(key)) return;
  double value = 0;
  number(key, value);
  // `out` is set only on success; when the key is absent it keeps whatever it held.
  if (!error_) out = value;
}

void ArgumentReader::boolean_if_present(std::string_view key, bool& out) {
  if (error_) return;
  const auto found = object_.find(key);
  if (found == object_.end()) return;
  if (!found->is_boolean()) return wrong_type(key, kBoolean);
  out = found->get<bool>();
}

void ArgumentReader::object(std::string_view key, const Json*& out) {
  const Json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_object()) return wrong_type(key, kObject);
  out = value;
}

void ArgumentReader::array(std::string_view key, const Json*& out) {
  const Json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_array()) return wrong_type(key, kArray);
  out = value;
}

Status check_argument_object(const Json& arguments) {
  if (!arguments.is_object())
    return fail("Die Argumente eines Befehls müssen ein JSON-Objekt sein.");
  return {};
}

Result<Line> decode_line(const Json& json, std::string where) {
  if (!json.is_object()) {
    // Drops the trailing dot of the prefix: "request.lines[3]." names "request.lines[3]"; an empty
    // where stays empty.
    std::string name = where.empty() ? where : where.substr(0, where.size() - 1);
    return fail("Das Argument „" + name + "“ muss ein Objekt sein.");
  }
  ArgumentReader in(json, std::move(where));
  Line line;
  in.text("id", line.id);
  in.number("startMs", line.start_ms);
  in.number("endMs", line.end_ms);
  in.number_if_present("number", line.number);
  return std::move(in).finish(std::move(line));
}

namespace {

// Optional: absent or null means the song has none. Values that are no pitch are read as
// unvoiced: the track only guides the take scores.
Result<std::optional<PitchTrack>> decode_reference_pitch(const Json& json,
                                                         const std::string& where) {
  const auto found = json.find("referencePitch");
  // Read from the request object itself, so an absent or null key yields an empty optional rather
  // than an error.
  if (found == json.end() || found->is_null()) return std::optional<PitchTrack>();
  ArgumentReader in(*found, where + "referencePitch.");
  // Checked before any read, so the reader never looks up keys in a non-object.
  if (!found->is_object())
    return fail("Das Argument „" + where + "referencePitch“ muss ein Objekt sein.");
  PitchTrack track;
  in.number("hopMs", track.hop_ms);
  const Json* values = nullptr;
  in.array("f0Hz", values);
  // Non-numeric entries become 0, so [220, null, "a"] gives 220, 0, 0; if f0Hz is missing or not
  // an array, the reader holds that error and the track stays empty.
  if (values != nullptr)
    for (const Json& v : *values)
      track.f0_hz.push_back(v.is_number() ? static_cast<float>(v.get<double>()) : 0.0f);
  // Only runs when reading succeeded, so a missing hopMs reports "fehlt" rather than this; zero,
  // negative values and NaN all fail `> 0`.
  if (!in.failed() && !(track.hop_ms > 0))
    in.fail_with("Das Argument „" + where + "referencePitch.hopMs“ muss größer als 0 sein.");
  return std::move(in).finish(std::optional<PitchTrack>(std::move(track)));
}

}  // namespace

Result<Request> decode_request(const Json& json, std::string where) {
  ArgumentReader in(json, where);
  Request request;
  // The order of these calls fixes which key the message names when several are wrong.
  in.text("mode", request.mode);
  in.number_if_present("delayMs", request.delay_ms);
  in.boolean_if_present("scheduled", request.scheduled);
  in.number_if_present("startAtMs", request.start_at_ms);
  in.optional_text("source", request.source);
  in.optional_text("guide", request.guide);
  in.number("guideGain", request.guide_gain);
  in.number_if_present("sourceGain", request.source_gain);
  in.optional_text("input", request.input);
  in.optional_text("output", request.output);
  in.number("startMs", request.start_ms);
  in.number("endMs", request.end_ms);
  in.number("latencyMs", request.latency_ms);
  in.text("userId", request.user_id);
  in.text("sessionId", request.session_id);
  const Json* lines = nullptr;
  in.array("lines", lines);
  if (lines != nullptr) {
    // Stops at the first bad line; its message already carries the index, as in
    // "request.lines[1].startMs".
    for (std::size_t i = 0; i < lines->size() && !in.failed(); ++i) {
      auto line = decode_line((*lines)[i], where + "lines[" + std::to_string(i) + "].");
      if (!line) {
        in.fail_with(line.error());
        break;
      }
      request.lines.push_back(std::move(*line));
    }
  }
  // Read last and only after the other fields passed, so its error never hides an earlier one.
  if (!in.failed()) {
    auto reference = decode_reference_pitch(json, where);
    if (!reference)
      in.fail_with(reference.error());
    else
      request.reference_pitch = std::move(*reference);
  }
  return std::move(in).finish(std::move(request));
}

// Accepts any arguments and ignores them.
Result<NoArgs> decode_no_args(const Json&) { return NoArgs{}; }

Result<PrepareArgs> decode_prepare_args(const Json& arguments) {
  // An empty prefix makes messages name the bare key, as in "Das Argument „url“ fehlt."
  ArgumentReader in(arguments, "");
  PrepareArgs args;
  in.text("url", args.url);
  in.text("origin", args.origin);
  return std::move(in).finish(std::move(args));
}

Result<ServerClockArgs> decode_server_clock_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  ServerClockArgs args;
  in.text("origin", args.origin);
  in.text("key", args.key);
  in.text("token", args.token);
  return std::move(in).finish(std::move(args));
}

Result<IdArgs> decode_id_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  IdArgs args;
  in.text("id", args.id);
  return std::move(in).finish(std::move(args));
}

Result<TakesArgs> decode_takes_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  TakesArgs args;
  in.text("userId", args.user_id);
  in.text("sessionId", args.session_id);
  return std::move(in).finish(std::move(args));
}

Result<TakeRefArgs> decode_take_ref_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  TakeRefArgs args;
  in.text("id", args.id);
  in.text("userId", args.user_id);
  return std::move(in).finish(std::move(args));
}

Result<ExportArgs> decode_export_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  ExportArgs args;
  in.text("id", args.id);
  in.text("extension", args.extension);
  in.optional_text("title", args.title);
  return std::move(in).finish(std::move(args));
}

Result<TextExportArgs> decode_text_export_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  TextExportArgs args;
  in.text("text", args.text);
  in.text("extension", args.extension);
  in.optional_text("title", args.title);
  return std::move(in).finish(std::move(args));
}

Result<StartArgs> decode_start_args(const Json& arguments) {
  ArgumentReader in(arguments, "");
  const Json* request = nullptr;
  in.object("request", request);
  // On failure finish returns the recorded error and the empty StartArgs is discarded; past this
  // point `request` points at an object.
  if (in.failed()) return std::move(in).finish(StartArgs{});
  auto decoded = decode_request(*request, "request.");
  // The nested error already holds the "request." prefix and is passed on unchanged.
  if (!decoded) return std::move(decoded).take_error();
  return StartArgs{std::move(*decoded)};
}

}  // namespace lyrafold
