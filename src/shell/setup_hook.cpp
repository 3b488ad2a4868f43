#include "shell/setup_hook.h"

#include <filesystem>
#include <system_error>

namespace lyrafold {

// Until the take store's clean-up lands, the hook checks that the audio directory can be
// created and listed, so that a start with an unusable data folder fails as it will then.
Status run_setup_hook(const Folders& folders) {
  auto directory = audio_directory(folders);
  if (!directory) return std::move(directory).take_error();
  std::error_code ec;
  std::filesystem::directory_iterator listing(*directory, ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace lyrafold
