/*
 * Works out which lines of a run a loss spoiled. Gaps measured on the run's clock are mapped
 * through the output timestamp table onto sorted song positions at 48 kHz, and each line's cut
 * range is tested against them with a margin. Lines no gap touches are kept; the rest are named in
 * one sentence together with up to three distinct song times.
 */
#include "audio/run_gaps.h"

#include <algorithm>
#include <cmath>

#include "audio/take_cutting.h"

namespace lyrafold {
namespace {

constexpr double kRate = 48000.0;
// A gap spoils a line from 1 s before it (48,000 samples) to 0.25 s after it (12,000 samples).
constexpr double kBefore_s = 1.0;
constexpr double kAfter_s = 0.25;
constexpr std::size_t kTimesNamed = 3;

// "0:42": minutes and seconds of the song.
std::string song_time(double ms) {
  // 42,700 ms gives 42 s, written as 0:42; a negative time clamps to 0:00.
  const auto seconds = static_cast<long long>(std::max(0.0, std::floor(ms / 1000.0)));
  const long long rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// "7", "7 und 8", "3, 7 und 8".
std::string enumeration(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " und " : ", ";
    text += items[i];
  }
  return text;
}

// The number the singer sees, or the line's place in the run.
std::string line_number(const Line& line, std::size_t index) {
  // Numbers below 1, fractional ones or absurdly large ones fall back to the line's place: a line
  // numbered 2.5 at index 3 is called 4.
  const bool given =
      line.number >= 1 && std::floor(line.number) == line.number && line.number < 1e9;
  return std::to_string(given ? static_cast<long long>(line.number)
                              : static_cast<long long>(index + 1));
}

bool touches(const CutRange& cut, const SongSpan& gap) {
  const double from = gap.from - kBefore_s * kRate;
  const double to = gap.to + kAfter_s * kRate;
  // Half-open overlap with the widened gap: a gap from 100,000 to 101,000 tests against 52,000 to
  // 113,000.
  return static_cast<double>(cut.begin) < to && from < static_cast<double>(cut.end);
}

}  // namespace

Result<std::vector<SongSpan>> gaps_in_song(std::span<const ClockSpan> gaps,
                                           std::span<const TimestampEntry> output,
                                           std::uint32_t output_rate) {
  std::vector<SongSpan> song;
  const double scale = kRate / static_cast<double>(output_rate);
  for (const ClockSpan& gap : gaps) {
    auto from = interpolate_timestamp(output, gap.from, TimestampKey::time);
    if (!from) return std::move(from).take_error();
    auto to = interpolate_timestamp(output, gap.to, TimestampKey::time);
    if (!to) return std::move(to).take_error();
    // The end is kept at or after the start, so a table that runs backward yields an empty span
    // rather than an inverted one.
    song.push_back({*from * scale, std::max(*from, *to) * scale});
  }
  std::sort(song.begin(), song.end(), [](auto& a, auto& b) { return a.from < b.from; });
  return song;
}

GapVerdict judge_lines(const Request& request, std::span<const SongSpan> gaps) {
  GapVerdict verdict;
  std::vector<std::string> refused;
  std::vector<std::string> times;
  for (std::size_t i = 0; i < request.lines.size(); ++i) {
    const Line& line = request.lines[i];
    const CutRange cut = cut_range(line, request.start_ms, request.latency_ms);
    const auto gap =
        std::find_if(gaps.begin(), gaps.end(), [&](const SongSpan& g) { return touches(cut, g); });
    if (gap == gaps.end()) {
      verdict.kept.push_back(line);
      continue;
    }
    refused.push_back(line_number(line, i));
    // Gap positions are 48 kHz samples from the range start, so dividing by 48 gives milliseconds
    // to add to start_ms.
    const std::string at = song_time(request.start_ms + gap->from / 48.0);
    if (std::find(times.begin(), times.end(), at) == times.end() && times.size() < kTimesNamed)
      times.push_back(at);
  }
  if (refused.empty()) return verdict;
  verdict.sentence = "Aussetzer bei " + enumeration(times) + " — " +
                     (refused.size() == 1 ? "Zeile " : "Zeilen ") + enumeration(refused) +
                     " bitte neu aufnehmen.";
  return verdict;
}

}  // namespace lyrafold
