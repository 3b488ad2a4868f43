#pragma once
// Command audio_prepare: downloads a signed storage address into "cache-<id>.audio" in the
// audio directory and registers it in `prepared`. Blocking and thread-safe: the shell runs it
// as an asynchronous task.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_state.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr std::uint64_t kLargestDownload = 220'000'000;

struct PrepareOptions {
  // Tests trust their throwaway CA here; the app uses the system's trust store.
  std::optional<std::filesystem::path> ca_file;
  // Bounds the whole transfer.
  std::chrono::milliseconds time_limit = std::chrono::seconds(180);
};

Result<std::string> audio_prepare(AudioState& state, std::string_view url, std::string_view origin,
                                  const PrepareOptions& options = {});

}  // namespace lyrafold
