/*
 * Checks app_request_path against a table of addresses. An address on the app host of the custom
 * scheme yields its decoded path, with query and fragment dropped and an empty path read as "/".
 * Another host, a port or another scheme yields no path. Broken or partial percent escapes come
 * back as written, and a complete escape decodes to raw bytes even when they are not valid UTF-8.
 */
#include "shell/app_address.h"

#include <gtest/gtest.h>

#include <vector>

namespace lyrafold {
namespace {

TEST(AppAddress, EveryPathInsideTheAppIsAPathAndOtherOriginsAreNot) {
  struct Case {
    std::string address;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"lyrafold://app/assets/index-3f2a.js", "/assets/index-3f2a.js"},
      {"lyrafold://app/", "/"},
      {"lyrafold://app", "/"},
      {"lyrafold://app?x=1", "/"},
      {"lyrafold://app/sessions?band=1#top", "/sessions"},
      {"lyrafold://app/a%20b", "/a b"},
      // Escapes that are no valid percent-encoding or no valid UTF-8 are paths all the same.
      {"lyrafold://app/%zz", "/%zz"},
      {"lyrafold://app/%E2%82", "/\xE2\x82"},
      {"lyrafold://app/%", "/%"},
      {"lyrafold://app/%4", "/%4"},
      {"lyrafold://app/x?q=%zz", "/x"},
      {"lyrafold://app/__ipc/audio_status", "/__ipc/audio_status"},
      {"lyrafold://app.other/", std::nullopt},
      {"lyrafold://app:8080/", std::nullopt},
      {"lyrafold://other/", std::nullopt},
      {"https://app/", std::nullopt},
  };
  // The address is streamed into each failed expectation so that a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(app_request_path(c.address), c.path) << c.address;
}

}  // namespace
}  // namespace lyrafold
