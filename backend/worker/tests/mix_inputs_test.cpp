// A mix job's rows turned into the takes the mixing library places.

#include "worker/mix_inputs.h"

#include <gtest/gtest.h>

#include "mixing/mix_messages.h"

namespace lyrafold::worker {
namespace {

// Two chart lines whose text ends up in each take for its message.
const Json kChart = Json::parse(R"({"lines": [{"id": "l1", "text": "Erste Zeile"},
                                              {"id": "l2", "text": "Zweite"}]})");
// Rows give take id, user, line, part, start sample and storage path; the second row is another
// take of the first line that the params do not list.
const std::vector<TakeRow> kTakes = {
    {"t-anna", "u-anna", "l1", "P1", -480, "band/session/u-anna/t-anna.wav"},
    {"t-anna-old", "u-anna", "l1", "P1", 0, "band/session/u-anna/t-anna-old.wav"},
    {"t-ben", "u-ben", "l2", "P2", 96000, "band/session/u-ben/t-ben.wav"}};
// Each player row ties a user to a part and a display name.
const std::vector<PlayerRow> kPlayers = {{"u-anna", "P1", "Anna"}, {"u-ben", "P2", "Ben"}};

TEST(MixInputs, TheFrozenTakesInTheirOrderWithSingerAndLine) {
  // The order in the params decides the result order, so the last row's take comes first.
  const Json params = {{"takes", {"t-ben", "t-anna"}}};
  auto frozen = frozen_takes({params, kChart, kTakes, kPlayers}, "/scratch/takes");
  ASSERT_TRUE(frozen) << frozen.error();
  ASSERT_EQ(frozen->size(), 2u);  // the older attempt is not part of the mix
  const auto& ben = (*frozen)[0];
  EXPECT_EQ(ben.storage_path, "band/session/u-ben/t-ben.wav");
  EXPECT_EQ(ben.take.start_sample, 96000);
  EXPECT_EQ(ben.take.singer, "Ben");
  EXPECT_EQ(ben.take.part, "P2");
  EXPECT_EQ(ben.take.line_text, "Zweite");
  const auto& anna = (*frozen)[1];
  // A negative start sample is kept as given.
  EXPECT_EQ(anna.take.start_sample, -480);
  EXPECT_EQ(anna.take.line_id, "l1");
  // Each take gets its own local path inside the scratch directory.
  EXPECT_NE(anna.take.path, ben.take.path);
  EXPECT_EQ(anna.take.path.parent_path(), "/scratch/takes");
  EXPECT_EQ(mixing::missing_take_message(anna.take),
            "Der Take von Anna (P1) für die Zeile „Erste Zeile“ fehlt auf dem Server. Sobald er "
            "wieder da ist, den Mix erneut versuchen.");
}

TEST(MixInputs, ATakeWithoutItsRowStaysWithoutAPath) {
  // An id with no row still yields an entry, with an empty storage path and a generic missing-take
  // message.
  const Json params = {{"takes", {"t-anna", "t-gone"}}};
  auto frozen = frozen_takes({params, kChart, kTakes, kPlayers}, "/s");
  ASSERT_TRUE(frozen) << frozen.error();
  ASSERT_EQ(frozen->size(), 2u);
  EXPECT_TRUE((*frozen)[1].storage_path.empty());
  EXPECT_EQ(mixing::missing_take_message((*frozen)[1].take),
            "Ein Take fehlt auf dem Server. Sobald er wieder da ist, den Mix erneut versuchen.");
}

TEST(MixInputs, RefusesAListThatIsNoListOfIds) {
  // Each case is malformed: no list, an empty list, a string, a non-string element, an empty id
  // and a top-level array.
  for (const char* params : {R"({})", R"({"takes": []})", R"({"takes": "t-anna"})",
                             R"({"takes": ["t-anna", 7]})", R"({"takes": [""]})", R"([1])"}) {
    auto frozen = frozen_takes({Json::parse(params), kChart, kTakes, kPlayers}, "/s");
    ASSERT_FALSE(frozen) << params;
    EXPECT_EQ(frozen.error(), mixing::kBadSettings) << params;
  }
}

}  // namespace
}  // namespace lyrafold::worker
