/*
 * Checks that audio_directory creates the audio folder under the app identifier in the given home,
 * succeeds again when the folder already exists, and returns the system's text when the home path
 * is a file.
 */
#include "support/folders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

TEST(Folders, AudioDirectoryIsCreatedUnderTheAppIdentifier) {
  const fs::path home = fs::path(testing::TempDir()) / "folders-home";
  // Clearing the folder first makes every run create it afresh.
  fs::remove_all(home);
  const auto dir = audio_directory(Folders{home, std::nullopt});
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, home / "com.lyrafold.desktop" / "audio");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_TRUE(audio_directory(Folders{home, std::nullopt}).ok()) << "existing folder is fine";
}

TEST(Folders, AudioDirectoryUnderAFileGivesTheSystemText) {
  const fs::path file = fs::path(testing::TempDir()) / "folders-not-a-dir";
  std::ofstream(file) << "x";
  const auto dir = audio_directory(Folders{file, std::nullopt});
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Not a directory");
}

}  // namespace
}  // namespace lyrafold
