/*
 * Finds a user folder in the text of an XDG user-dirs file. user_dir_from_config scans the text
 * line by line for the key, an '=' and a double-quoted value; quoted_value unescapes that value
 * and resolve turns it into a path. xdg_download_dir reads the file from the config folder and
 * falls back to the home folder.
 */
#include "support/user_dirs.h"

#include <fstream>
#include <sstream>
#include <string>

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The text between the double quotes with backslash escapes undone; nothing when unquoted.
std::optional<std::string> quoted_value(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') return value;
    // A backslash takes the next character literally, so an escaped quote does not end the value.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    value.push_back(s[i]);
  }
  // An unterminated quote gives nothing.
  return std::nullopt;
}

std::optional<fs::path> resolve(const std::string& value, const fs::path& home) {
  constexpr std::string_view kHome = "$HOME";
  // Only "$HOME" alone or followed by '/' counts; "$HOMEX" is neither this nor an absolute path,
  // so it is ignored.
  if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const std::string rest = value.substr(kHome.size());
    if (rest.find_first_not_of('/') == std::string::npos) return home;
    // relative_path drops the leading slashes, so "$HOME//Downloads" lands under home.
    return home / fs::path(rest).relative_path();
  }
  if (value.starts_with('/')) return fs::path(value);
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> user_dir_from_config(std::string_view config, std::string_view key,
                                             const fs::path& home) {
  std::optional<fs::path> found;
  std::istringstream lines{std::string(config)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest = trim_left(line);
    if (!rest.starts_with(key)) continue;
    rest = trim_left(rest.substr(key.size()));
    // The '=' check also skips longer keys that share the prefix, such as the key followed by more
    // letters.
    if (!rest.starts_with('=')) continue;
    const auto value = quoted_value(trim_left(rest.substr(1)));
    if (!value) continue;
    if (auto path = resolve(*value, home)) found = std::move(path);
  }
  return found;
}

std::optional<fs::path> xdg_download_dir(const fs::path& config_home, const fs::path& home) {
  std::ifstream file(config_home / "user-dirs.dirs");
  std::stringstream text;
  if (file) text << file.rdbuf();
  if (auto configured = user_dir_from_config(text.str(), "XDG_DOWNLOAD_DIR", home))
    return configured;
  if (home.empty()) return std::nullopt;
  return home;
}

}  // namespace lyrafold
