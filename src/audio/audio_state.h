#pragma once
// The one native object shared by the commands and the engine thread.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "audio/audio_host.h"
#include "audio/guarded.h"
#include "audio/records.h"
#include "audio/run_thread.h"
#include "support/folders.h"

namespace lyrafold {

inline constexpr const char* kPreparedLockBroken = "Audio-Speicher gesperrt.";
inline constexpr const char* kStatusLockBroken = "Audio-Status nicht verfügbar.";

struct AudioState {
  explicit AudioState(Folders platform_folders) : folders(std::move(platform_folders)) {}

  const Folders folders;
  // Audio identifier → path of its cache file.
  Guarded<std::map<std::string, std::filesystem::path>> prepared;
  // Shared with the engine thread, which may outlive a command.
  std::shared_ptr<Guarded<AudioStatus>> status = std::make_shared<Guarded<AudioStatus>>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // The device host; nothing when neither a sound server nor PortAudio is available.
  std::shared_ptr<AudioHost> host;
  // Last, so that it is destroyed first: the run it waits for still uses the members above.
  RunThread run_thread;
};

}  // namespace lyrafold
