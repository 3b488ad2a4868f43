/*
 * Checks that the setup hook creates the audio folder under the app identifier inside the given
 * home, and that when home is a regular file it fails with the system's message for ENOTDIR.
 */
#include "shell/setup_hook.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

TEST(SetupHook, CreatesTheAudioDirectoryOrReportsTheSystemsText) {
  const fs::path home = fs::path(testing::TempDir()) / "setup-hook-home";
  fs::remove_all(home);
  ASSERT_TRUE(run_setup_hook(Folders{home, std::nullopt}).ok());
  EXPECT_TRUE(fs::is_directory(home / "com.lyrafold.desktop" / "audio"));

  const fs::path file = fs::path(testing::TempDir()) / "setup-hook-file";
  { std::ofstream(file) << "not a folder"; }
  const auto status = run_setup_hook(Folders{file, std::nullopt});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), std::error_code(ENOTDIR, std::generic_category()).message());
}

}  // namespace
}  // namespace lyrafold
