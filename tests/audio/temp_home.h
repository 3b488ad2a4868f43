/*
 * Gives each test its own directory under the gtest temporary folder, with data and downloads
 * folders below it, and removes the whole tree on destruction. Copying is deleted so that only one
 * object removes it.
 */
#pragma once
// A fresh data folder (and downloads folder) per test, removed afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/folders.h"

namespace lyrafold {

class TempHome {
 public:
  TempHome() {
    std::string pattern = testing::TempDir() + "lyrafold-store-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the buffer becomes the created path.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  Folders folders() const { return Folders{root_ / "data", root_ / "Downloads"}; }
  std::filesystem::path audio() const { return *audio_directory(folders()); }

 private:
  std::filesystem::path root_;
};

}  // namespace lyrafold
