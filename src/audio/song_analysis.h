#pragma once
// What scoring reads of the song: the guide's pitch and loudness on a 2 ms grid counted from song
// position 0, and the instrumental's second difference. A run makes them once, on the side thread
// that prepares the song signals, for the part of the song its takes can reach; each take then
// reads its part. Where the analysis does not hold a range (or there is none), the same values are
// made from the signal on the spot, so a take scores alike either way.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/correlation.h"

namespace lyrafold {

// Division rounding towards minus infinity: song positions before 0 fall on the grid too.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline constexpr std::size_t kSongHop = 16;      // 2 ms at the analysis rate
inline constexpr std::size_t kLevelWindow = 80;  // 10 ms

struct SongAnalysis {
  std::int64_t first_hop = 0;          // grid index of the first guide value
  std::vector<float> guide_f0_hz;      // the pitch frame starting at each hop; 0: unvoiced
  std::vector<double> guide_level_db;  // log energy of the 10 ms from each hop
  std::int64_t first_sample = 0;       // analysis sample of the first instrumental value
  std::vector<float> instrumental_d2;  // x[j] − 2x[j − 1] + x[j − 2], silence outside the song
};

// The analysis of song positions [from, to) at the analysis rate; an empty signal gives no values.
SongAnalysis analyse_song(std::span<const float> guide, std::span<const float> instrumental,
                          std::int64_t from, std::int64_t to, CorrelatorSet& transforms);

// Log energy (dB) of the 10 ms windows from sample `first` + kSongHop × k, silence outside.
std::vector<double> levels(std::span<const float> signal, std::int64_t first, std::size_t count);

// `count` guide levels from grid index `first_hop` on.
std::vector<double> guide_levels(std::span<const float> guide, const SongAnalysis* analysis,
                                 std::int64_t first_hop, std::size_t count);
// `count` guide pitch values at grid indices first_hop + stride × k.
std::vector<float> guide_pitch(std::span<const float> guide, const SongAnalysis* analysis,
                               std::int64_t first_hop, std::size_t stride, std::size_t count,
                               CorrelatorSet& transforms);
// `count` values of the instrumental's second difference from analysis sample `first` on.
std::vector<float> instrumental_d2(std::span<const float> instrumental,
                                   const SongAnalysis* analysis, std::int64_t first,
                                   std::size_t count);

}  // namespace lyrafold
