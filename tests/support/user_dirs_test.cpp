/*
 * Checks reading one entry from an XDG user-dirs config text. The last uncommented line with
 * exactly that key wins, $HOME expands to the given home, and escaped quotes are unescaped.
 * Relative, unquoted or absent values give nothing. xdg_download_dir falls back to home when the
 * file is missing and gives nothing when home is empty.
 */
#include "support/user_dirs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

TEST(UserDirs, DownloadEntryIsReadAsXdgUserDirReadsIt) {
  struct Case {
    std::string config;
    std::optional<fs::path> expected;
  };
  const fs::path home = "/home/anna";
  // XDG_DOWNLOAD_DIRECTORY shows that the key must match whole; the unquoted $HOME line that
  // follows is refused, so that config yields no folder.
  const std::vector<Case> cases = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", fs::path("/home/anna/Downloads")},
      {"# XDG_DOWNLOAD_DIR=\"$HOME/Old\"\nXDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"",
       fs::path("/home/anna/Heruntergeladen")},
      {"XDG_DOWNLOAD_DIR=\"/data/dl\"\nXDG_DOWNLOAD_DIR=\"/data/later\"\n",
       fs::path("/data/later")},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", fs::path("/home/anna/My \"Files\"")},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIRECTORY=\"/x\"\nXDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(user_dir_from_config(c.config, "XDG_DOWNLOAD_DIR", home), c.expected) << c.config;
}

TEST(UserDirs, WithoutAnEntryTheHomeFolderIsTheDownloadsFolder) {
  const fs::path config = fs::path(testing::TempDir()) / "user-dirs-config";
  fs::create_directories(config);
  fs::remove(config / "user-dirs.dirs");
  EXPECT_EQ(xdg_download_dir(config, "/home/anna"), fs::path("/home/anna"));
  EXPECT_EQ(xdg_download_dir(config, ""), std::nullopt);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  EXPECT_EQ(xdg_download_dir(config, "/home/anna"), fs::path("/home/anna/Downloads"));
}

}  // namespace
}  // namespace lyrafold
