/*
 * Checks the JSON that to_json makes from audio records, compared through dump_compact. The tests
 * cover key order, null for absent or non-finite values, empty arrays, and negative sample fields.
 */
#include "audio/records.h"

#include <gtest/gtest.h>

#include <limits>

namespace lyrafold {
namespace {

// A default AudioStatus gives empty strings, zeros and an empty takes array, and latencyMs comes
// out as null.
TEST(Records, StatusBeforeAnyRun) {
  EXPECT_EQ(dump_compact(to_json(AudioStatus{})),
            R"({"running":false,"phase":"","positionMs":0.0,"peak":0.0,"error":"","takes":[],"latencyMs":null})");
}

// The last field is std::nullopt, and it adds no key at all: the JSON ends at
// latencyOffsetSamples.
TEST(Records, TakeKeysInOrderAndSignedFieldsKeepTheirSign) {
  const Take take{1700000000123, "67e55044-10b1-426f-9247-bb680e5fe0c8", "U", "S", "line-1",
                  48000, -12000, -240, std::nullopt};
  EXPECT_EQ(dump_compact(to_json(take)),
            R"({"createdAtMs":1700000000123,"id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
            R"("userId":"U","sessionId":"S","lineId":"line-1","durationSamples":48000,)"
            R"("songStartSample":-12000,"latencyOffsetSamples":-240})");
}

// The float 0.1f must print as "0.1", not as its widened double digits. The double 5.0 keeps its
// ".0".
TEST(Records, PeakIsWrittenAsItsShortestFloatFormAndNullWhenNotFinite) {
  AudioStatus status;
  status.peak = 0.1f;
  status.latency_ms = 5.0;
  EXPECT_EQ(to_json(status)["peak"].dump(), "0.1");
  EXPECT_EQ(to_json(status)["latencyMs"].dump(), "5.0");
  status.peak = std::numeric_limits<float>::quiet_NaN();
  status.latency_ms = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(to_json(status)["peak"].is_null());
  EXPECT_TRUE(to_json(status)["latencyMs"].is_null());
}

// A nullopt default input becomes null, and an empty list becomes [].
TEST(Records, DevicesAndRuntimeInfoShapes) {
  EXPECT_EQ(dump_compact(to_json(AudioDevices{std::nullopt, "Out", {}, {"Out", "B"}})),
            R"({"defaultInput":null,"defaultOutput":"Out","inputs":[],"outputs":["Out","B"]})");
  EXPECT_EQ(dump_compact(to_json(RuntimeInfo{"linux", "x86_64", "0.1.0", "e"})),
            R"({"platform":"linux","architecture":"x86_64","version":"0.1.0","audioEngine":"e"})");
}

}  // namespace
}  // namespace lyrafold
