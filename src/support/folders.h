#pragma once
// The platform folders the native core uses. The shell resolves them once at start-up; tests
// build their own so that nothing touches the real home folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/result.h"

namespace lyrafold {

inline constexpr std::string_view kAppIdentifier = "com.lyrafold.desktop";

struct Folders {
  std::filesystem::path data_home;                       // per-user local data folder
  std::optional<std::filesystem::path> downloads;        // nothing when the system has none

  static Folders from_platform();
};

// <data_home>/com.lyrafold.desktop/audio, created with all missing parents. On failure the
// operating system's description of the error.
Result<std::filesystem::path> audio_directory(const Folders& folders);

}  // namespace lyrafold
