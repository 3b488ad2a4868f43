#pragma once
// Small synthetic songs and takes on disk for the mixing tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_codec/channel_data.h"
#include "mixing/mix_types.h"

namespace lyrafold::mixing::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A sung note: harmonics of f0 falling off as 1/k, soft attack and release.
std::vector<float> voice_note(double f0_hz, double seconds, double level);

// Pink-ish backing: a few sustained chords plus quiet noise, stereo.
ChannelData backing(double seconds, double level, std::uint32_t seed = 7);

void write_stereo(const std::filesystem::path& path, const ChannelData& stereo);
void write_mono(const std::filesystem::path& path, const std::vector<float>& samples);

MixTake take_at(const std::filesystem::path& path, std::int64_t start, std::string part);

ChannelData decode(const std::filesystem::path& path);

}  // namespace lyrafold::mixing::testing
