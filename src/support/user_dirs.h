#pragma once
// The XDG user folders file (user-dirs.dirs), read as `xdg-user-dir` reads it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lyrafold {

// The value of `key` (e.g. "XDG_DOWNLOAD_DIR") in the file's text; the last assignment wins.
// Values are "$HOME/…" or absolute paths in double quotes; anything else is ignored.
std::optional<std::filesystem::path> user_dir_from_config(std::string_view config,
                                                          std::string_view key,
                                                          const std::filesystem::path& home);

// `xdg-user-dir DOWNLOAD`: the configured folder, else the home folder; nothing without a home.
std::optional<std::filesystem::path> xdg_download_dir(const std::filesystem::path& config_home,
                                                      const std::filesystem::path& home);

}  // namespace lyrafold
