#include "support/folders.h"

#include <glib.h>

#include <system_error>

#include "support/user_dirs.h"

namespace lyrafold {

Folders Folders::from_platform() {
  Folders folders;
  // GLib follows the XDG base directory convention ($XDG_DATA_HOME or ~/.local/share).
  folders.data_home = g_get_user_data_dir();
  // Like `xdg-user-dir DOWNLOAD`: the configured folder, else home (GLib would give nothing).
  folders.downloads = xdg_download_dir(g_get_user_config_dir(), g_get_home_dir());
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
