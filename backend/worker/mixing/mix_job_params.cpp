/*
 * Parses the job's mix settings and the chart's reference pitch. Absent or null values keep the
 * defaults, and every malformed value answers kBadSettings.
 */
#include "mixing/mix_job_params.h"

#include <cmath>

#include "mixing/mix_messages.h"

namespace lyrafold::mixing {

Result<MixParams> mix_params_from_job(const nlohmann::json& params) {
  if (!params.is_object()) return fail(kBadSettings);
  MixParams out;
  // An absent preset means "clean"; any name other than the three fails.
  const auto preset = params.value("preset", std::string("clean"));
  if (preset == "clean") {
    out.preset = Preset::clean;
  } else if (preset == "warm") {
    out.preset = Preset::warm;
  } else if (preset == "party") {
    out.preset = Preset::party;
  } else {
    return fail(kBadSettings);
  }
  // Absent or null leaves `into` unchanged, a boolean is stored, and any other type returns false.
  const auto flag = [&](const char* key, bool& into) {
    if (!params.contains(key) || params[key].is_null()) return true;
    if (!params[key].is_boolean()) return false;
    into = params[key].get<bool>();
    return true;
  };
  if (!flag("autotune", out.pitch_correction) || !flag("guide", out.guide))
    return fail(kBadSettings);
  // Strength must be a finite number in 0..1; 1.5 or a string fails.
  if (params.contains("strength") && !params["strength"].is_null()) {
    if (!params["strength"].is_number()) return fail(kBadSettings);
    out.strength = params["strength"].get<double>();
    if (!std::isfinite(out.strength) || out.strength < 0 || out.strength > 1) {
      return fail(kBadSettings);
    }
  }
  return out;
}

Result<ReferencePitch> reference_pitch_from_chart(const nlohmann::json& chart) {
  ReferencePitch out;
  // A chart without `referencePitch` succeeds with the default, empty reference.
  if (!chart.is_object() || !chart.contains("referencePitch")) return out;
  const auto& ref = chart["referencePitch"];
  if (!ref.is_object() || !ref.contains("hopMs") || !ref["hopMs"].is_number() ||
      !ref.contains("f0Hz") || !ref["f0Hz"].is_array()) {
    return fail(kBadSettings);
  }
  out.hop_ms = ref["hopMs"].get<double>();
  // Hops outside 1–1000 ms fail.
  if (!std::isfinite(out.hop_ms) || out.hop_ms < 1 || out.hop_ms > 1000) return fail(kBadSettings);
  out.f0_hz.reserve(ref["f0Hz"].size());
  for (const auto& v : ref["f0Hz"]) {
    if (!v.is_number()) return fail(kBadSettings);
    const double f = v.get<double>();
    // Non-positive or non-finite frequencies become 0 and are kept, so indices stay aligned with
    // the hops: [220, -1, 0] gives [220, 0, 0]. A non-number fails.
    out.f0_hz.push_back(std::isfinite(f) && f > 0 ? static_cast<float>(f) : 0.0f);
  }
  return out;
}

}  // namespace lyrafold::mixing
