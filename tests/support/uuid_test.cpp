/*
 * Checks UUID text handling. canonical_uuid maps lower or upper case, undashed, braced and
 * urn:uuid: forms to one lowercase dashed form. parse_uuid refuses wrong lengths, misplaced or
 * foreign separators, non-hex digits and combined wrappers, and new_uuid_v4 yields distinct
 * canonical ids.
 */
#include "support/uuid.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, AcceptedFormsAllNameTheSameId) {
  for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "67E55044-10B1-426F-9247-BB680E5FE0C8",
                           "67e5504410b1426f9247bb680e5fe0c8",
                           "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
                           "URN:UUID:67E55044-10B1-426F-9247-BB680E5FE0C8"}) {
    EXPECT_EQ(canonical_uuid(text), kCanonical) << text;
  }
}

TEST(Uuid, RefusesEverythingElse) {
  for (const char* text : {"", "67e55044-10b1-426f-9247-bb680e5fe0c",
                           "67e55044-10b1-426f-9247-bb680e5fe0c8a",
                           "67e5504410b1-426f-9247-bb680e5fe0c8-", "67e55044_10b1_426f_9247_bb680e5fe0c8",
                           "{67e5504410b1426f9247bb680e5fe0c8}", "g7e55044-10b1-426f-9247-bb680e5fe0c8",
                           "urn:uuid:{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "../../etc/passwd-000000000000000000"}) {
    EXPECT_FALSE(parse_uuid(text).has_value()) << text;
  }
}

TEST(Uuid, NewIdsAreCanonicalVersion4AndDistinct) {
  const auto a = new_uuid_v4();
  const auto b = new_uuid_v4();
  EXPECT_NE(a, b);
  EXPECT_EQ(canonical_uuid(a), a);
  // Index 14 holds the version digit and index 19 the variant digit, which for this variant is 8,
  // 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

}  // namespace
}  // namespace lyrafold
