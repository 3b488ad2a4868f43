#pragma once
// The names of a take's files in the audio directory: "<id>.wav" and "<id>.json", and while they
// are being written the same names with ".tmp" appended.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lyrafold {

inline constexpr std::string_view kTempSuffix = ".tmp";
// Metadata files are a few hundred bytes; anything this large is not one.
inline constexpr std::size_t kMetadataLimit = 1 << 20;

struct TakeFilePaths {
  std::filesystem::path audio;
  std::filesystem::path metadata;
  std::filesystem::path audio_temp;
  std::filesystem::path metadata_temp;
};

// `stem`: the take's id as it stands in the file names.
inline TakeFilePaths take_file_paths(const std::filesystem::path& directory,
                                     std::string_view stem) {
  const std::string base = std::string(stem);
  const std::string temp(kTempSuffix);
  return {directory / (base + ".wav"), directory / (base + ".json"),
          directory / (base + ".wav" + temp), directory / (base + ".json" + temp)};
}

}  // namespace lyrafold
