/*
 * Checks reading mix settings from a job's JSON: known preset names, a strength from 0 to 1 and
 * boolean flags are accepted, and anything else gives kBadSettings. The chart's reference pitch is
 * read too; a missing one gives an empty curve and a zero hop is refused.
 */
#include "mixing/mix_job_params.h"

#include <gtest/gtest.h>

#include "mixing/mix_messages.h"

namespace lyrafold::mixing {
namespace {

using nlohmann::json;

TEST(MixJobParams, ReadsWhatStartMixWrites) {
  const auto p = mix_params_from_job(json::parse(
      R"({"autotune":true,"strength":0.75,"preset":"party","guide":true,"partial":false,
          "takes":["5a0c5e0e-6f0e-4c39-9a43-5d1f3c1e2a10"]})"));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->preset, Preset::party);
  EXPECT_TRUE(p->pitch_correction);
  EXPECT_DOUBLE_EQ(p->strength, 0.75);
  EXPECT_TRUE(p->guide);
  // voice_processing comes out true though no key of this job names it.
  EXPECT_TRUE(p->voice_processing);

  // A null strength is accepted, and with no autotune key pitch correction stays off.
  const auto warm = mix_params_from_job(json::parse(R"({"preset":"warm","strength":null})"));
  ASSERT_TRUE(warm.ok());
  EXPECT_EQ(warm->preset, Preset::warm);
  EXPECT_FALSE(warm->pitch_correction);
}

TEST(MixJobParams, RefusesSettingsNoMixCanHave) {
  for (const char* text :
       {R"([])", R"({"preset":"metal"})", R"({"strength":1.5})", R"({"strength":-0.1})",
        R"({"strength":"0.5"})", R"({"autotune":"yes"})", R"({"guide":1})"}) {
    const auto p = mix_params_from_job(json::parse(text));
    ASSERT_FALSE(p.ok()) << text;
    EXPECT_EQ(p.error(), kBadSettings);
  }
}

TEST(MixJobParams, ReadsTheChartsReferencePitch) {
  const auto ref = reference_pitch_from_chart(
      json::parse(R"({"referencePitch":{"hopMs":10,"f0Hz":[0,220.5,0,440]}})"));
  ASSERT_TRUE(ref.ok());
  EXPECT_DOUBLE_EQ(ref->hop_ms, 10);
  EXPECT_EQ(ref->f0_hz, (std::vector<float>{0, 220.5f, 0, 440}));
  EXPECT_TRUE(reference_pitch_from_chart(json::object())->f0_hz.empty());
  EXPECT_FALSE(
      reference_pitch_from_chart(json::parse(R"({"referencePitch":{"hopMs":0,"f0Hz":[]}})")).ok());
}

}  // namespace
}  // namespace lyrafold::mixing
