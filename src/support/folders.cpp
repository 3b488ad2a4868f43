#include "support/folders.h"

#include <glib.h>

#include <system_error>

namespace lyrafold {

Folders Folders::from_platform() {
  Folders folders;
  // GLib follows the XDG base directory and user-dirs conventions.
  folders.data_home = g_get_user_data_dir();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr)
    folders.downloads = std::filesystem::path(dir);
  return folders;
}

Result<std::filesystem::path> audio_directory(const Folders& folders) {
  auto dir = folders.data_home / kAppIdentifier / "audio";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return dir;
}

}  // namespace lyrafold
