/*
 * Computes the guide's per-hop level and pitch and the instrumental's second difference, and
 * serves them for any requested range. analyse_song fills a SongAnalysis once over a span of song
 * positions. guide_levels, guide_pitch and instrumental_d2 copy from that analysis when it holds
 * the whole requested range, and otherwise compute the same values from the signal on the spot.
 * Samples outside a signal read as zero on every path.
 */
#include "audio/song_analysis.h"

#include <cmath>

#include "audio/pitch_track.h"

namespace lyrafold {
namespace {

// Any index outside the span reads as silence, so windows hanging over either end of the signal
// are zero-padded.
float at(std::span<const float> x, std::int64_t j) {
  return j >= 0 && j < static_cast<std::int64_t>(x.size()) ? x[static_cast<std::size_t>(j)] : 0.0f;
}

// Whether values [first, first + count) of a series starting at `start` with `size` values are
// all held.
bool holds(std::int64_t start, std::size_t size, std::int64_t first, std::size_t count) {
  // Example: start 10 and size 5 hold indices 10 to 14. A request with first 12 and count 3 ends
  // at 15 ≤ 15 and is held; with count 4 it ends at 16 and is not.
  return first >= start &&
         first + static_cast<std::int64_t>(count) <= start + static_cast<std::int64_t>(size);
}

}  // namespace

std::vector<double> levels(std::span<const float> signal, std::int64_t first, std::size_t count) {
  std::vector<double> out(count);
  const auto size = static_cast<std::int64_t>(signal.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t from = first + static_cast<std::int64_t>(k * kSongHop);
    double sum = 0;
    // A window wholly inside the signal is summed directly. A window crossing either end goes
    // sample by sample through `at`, which pads with zeros.
    if (from >= 0 && from + static_cast<std::int64_t>(kLevelWindow) <= size) {
      const float* x = signal.data() + from;
      for (std::size_t i = 0; i < kLevelWindow; ++i) sum += static_cast<double>(x[i]) * x[i];
    } else {
      for (std::int64_t j = from; j < from + static_cast<std::int64_t>(kLevelWindow); ++j) {
        const double v = at(signal, j);
        sum += v * v;
      }
    }
    // Mean square in dB. The 1e-12 floor keeps an all-silent window finite, at −120 dB.
    out[k] = 10.0 * std::log10(sum / kLevelWindow + 1e-12);
  }
  return out;
}

SongAnalysis analyse_song(std::span<const float> guide, std::span<const float> instrumental,
                          std::int64_t from, std::int64_t to, CorrelatorSet& transforms) {
  SongAnalysis out;
  // An empty or reversed range gives an analysis with no values.
  if (to <= from) return out;
  out.first_hop = floor_div(from, kSongHop);
  // The grid covers every hop that contains a position of [from, to). Example: from −5 and to 40
  // give hops −1 through 2, which is four values starting at sample −16.
  const auto hops = static_cast<std::size_t>(floor_div(to - 1, kSongHop) - out.first_hop + 1);
  if (!guide.empty()) {
    const std::int64_t first = out.first_hop * static_cast<std::int64_t>(kSongHop);
    out.guide_level_db = levels(guide, first, hops);
    out.guide_f0_hz = pitch_frames(guide, first, kSongHop, hops, transforms);
  }
  // The instrumental values start at `from` itself, not at a hop boundary.
  out.first_sample = from;
  if (!instrumental.empty())
    out.instrumental_d2 =
        instrumental_d2(instrumental, nullptr, from, static_cast<std::size_t>(to - from));
  return out;
}

std::vector<double> guide_levels(std::span<const float> guide, const SongAnalysis* analysis,
                                 std::int64_t first_hop, std::size_t count) {
  if (analysis != nullptr &&
      holds(analysis->first_hop, analysis->guide_level_db.size(), first_hop, count)) {
    // The offset into the stored levels is the requested hop minus the analysis's first hop.
    const auto from = analysis->guide_level_db.begin() + (first_hop - analysis->first_hop);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
  }
  return levels(guide, first_hop * static_cast<std::int64_t>(kSongHop), count);
}

std::vector<float> guide_pitch(std::span<const float> guide, const SongAnalysis* analysis,
                               std::int64_t first_hop, std::size_t stride, std::size_t count,
                               CorrelatorSet& transforms) {
  // This is the grid span the strided reads touch. Example: count 3 with stride 4 reads indices
  // first_hop, +4 and +8, so 9 values must be held.
  const std::size_t reach = count == 0 ? 0 : stride * (count - 1) + 1;
  if (analysis != nullptr &&
      holds(analysis->first_hop, analysis->guide_f0_hz.size(), first_hop, reach)) {
    std::vector<float> out(count);
    const auto from = static_cast<std::size_t>(first_hop - analysis->first_hop);
    for (std::size_t k = 0; k < count; ++k) out[k] = analysis->guide_f0_hz[from + stride * k];
    return out;
  }
  // The stride becomes a sample hop, so frame k starts at sample (first_hop + stride × k) ×
  // kSongHop, the same frames the stored path picks.
  return pitch_frames(guide, first_hop * static_cast<std::int64_t>(kSongHop), stride * kSongHop,
                      count, transforms);
}

std::vector<float> instrumental_d2(std::span<const float> instrumental,
                                   const SongAnalysis* analysis, std::int64_t first,
                                   std::size_t count) {
  if (analysis != nullptr &&
      holds(analysis->first_sample, analysis->instrumental_d2.size(), first, count)) {
    const auto from = analysis->instrumental_d2.begin() + (first - analysis->first_sample);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
  }
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t j = first + static_cast<std::int64_t>(i);
    // The first two values reach back before `first`, and before the signal's start they read
    // zero.
    out[i] = at(instrumental, j) - 2 * at(instrumental, j - 1) + at(instrumental, j - 2);
  }
  return out;
}

}  // namespace lyrafold
