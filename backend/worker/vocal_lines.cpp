/*
 * Turns a separated voice signal into chart line spans in two stages. vocal_activity measures the
 * mean energy of each 10 ms frame in dB and flags frames within below_loud_db of the
 * 95th-percentile level among frames above the floor. lines_from_activity then joins flagged
 * frames into runs, where frame i starts at i × kActivityFrameMs ms. A run ends at a gap of
 * bridge_ms or more, runs shorter than min_ms are dropped, and longer ones are split by add_run.
 */
#include "worker/vocal_lines.h"

#include <algorithm>
#include <cmath>

#include "audio_codec/channel_data.h"

namespace lyrafold::worker {

namespace {

// 480 samples at 48 kHz; the division comes first, so the engine rate must be a multiple of 1000.
constexpr std::size_t kFrame = kEngineRate / 1000 * kActivityFrameMs;

std::vector<float> frame_levels_db(std::span<const float> voice) {
  std::vector<float> levels;
  levels.reserve(voice.size() / kFrame + 1);
  for (std::size_t start = 0; start < voice.size(); start += kFrame) {
    const std::size_t end = std::min(voice.size(), start + kFrame);
    double energy = 0.0;
    for (std::size_t i = start; i < end; ++i) energy += double{voice[i]} * voice[i];
    // Always divides by the full frame size, so a short final frame reads quieter. The 1e-12 term
    // floors digital silence at −120 dB instead of −infinity.
    levels.push_back(
        static_cast<float>(10.0 * std::log10(energy / static_cast<double>(kFrame) + 1e-12)));
  }
  return levels;
}

// Appends the run [start, end) as one line or, when too long, as equal pieces.
void add_run(std::vector<LineSpan>& lines, std::int64_t start, std::int64_t end,
             const LineSettings& s) {
  if (end - start < s.min_ms) return;
  // Ceiling division: a 9,000 ms run with max_ms 8000 becomes two lines of 4,500 ms each.
  const std::int64_t pieces = (end - start + s.max_ms - 1) / s.max_ms;
  for (std::int64_t p = 0; p < pieces; ++p)
    lines.push_back({start + (end - start) * p / pieces, start + (end - start) * (p + 1) / pieces});
}

}  // namespace

std::vector<bool> vocal_activity(std::span<const float> voice, const LineSettings& settings) {
  const std::vector<float> levels = frame_levels_db(voice);
  std::vector<float> audible;
  for (float db : levels)
    if (db > settings.floor_db) audible.push_back(db);
  std::vector<bool> active(levels.size(), false);
  if (audible.empty()) return active;
  // With 100 audible frames this is index 95, so only the loudest five frames lie above it.
  const auto loud_at = audible.begin() + static_cast<std::ptrdiff_t>(audible.size() * 95 / 100);
  std::nth_element(audible.begin(), loud_at, audible.end());
  // A loud level of −10 dB with the default 24 dB margin gives −34 dB; the floor still wins when
  // it is higher.
  const float threshold = std::max(settings.floor_db, *loud_at - settings.below_loud_db);
  for (std::size_t i = 0; i < levels.size(); ++i) active[i] = levels[i] > threshold;
  return active;
}

std::vector<LineSpan> lines_from_activity(const std::vector<bool>& active, std::int64_t duration_ms,
                                          const LineSettings& settings) {
  std::vector<LineSpan> lines;
  std::int64_t run_start = -1, run_end = -1;
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (!active[i]) continue;
    const auto at = static_cast<std::int64_t>(i) * kActivityFrameMs;
    // The gap runs from the end of the previous active frame to the start of this one; a gap of
    // exactly bridge_ms already ends the line.
    if (run_start >= 0 && at - run_end >= settings.bridge_ms) {
      add_run(lines, run_start, run_end, settings);
      run_start = -1;
    }
    if (run_start < 0) run_start = at;
    // Clipped so that a final partial frame does not extend a line beyond the audio's duration.
    run_end = std::min(duration_ms, at + kActivityFrameMs);
  }
  if (run_start >= 0) add_run(lines, run_start, run_end, settings);
  return lines;
}

}  // namespace lyrafold::worker
