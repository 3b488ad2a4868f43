#include "audio/take_score.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

#include "audio/analysis_signal.h"
#include "audio/chart_timing.h"
#include "audio/correlation.h"
#include "audio/song_analysis.h"

namespace lyrafold {
namespace {

constexpr std::size_t kEnvelopeHop = kSongHop;  // 2 ms, windows of 10 ms
constexpr std::size_t kOnsetSpan = 2;           // rise over 4 ms
constexpr double kEnvelopeRangeDb = 50.0;
constexpr auto kTimingHops =
    static_cast<std::int64_t>(kTimingRangeMs * kAnalysisRate / 1000 / kEnvelopeHop);  // 150
constexpr std::int64_t kBleedLag = kAnalysisRate * 20 / 1000;                         // 20 ms
constexpr std::size_t kPeakWidth = 3;  // lags either side that belong to the peak

// `+ 0.0` turns a negative zero into zero.
double round_to_tenth(double x) { return std::round(x * 10.0) / 10.0 + 0.0; }

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

double energy(std::span<const float> x) {
  double sum = 0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  return sum;
}

void score_level(std::span<const float> take, TakeScore& score) {
  float peak = 0;
  std::size_t at_rail = 0;
  for (const float v : take) {
    const float a = std::fabs(v);
    peak = std::max(peak, a);
    if (a >= kClipLevel) ++at_rail;
  }
  score.peak_dbfs =
      peak > 0 ? std::max(kSilentDbfs, 20.0 * std::log10(static_cast<double>(peak))) : kSilentDbfs;
  score.peak_dbfs = round_to_tenth(score.peak_dbfs);
  score.clipping = at_rail >= kClipSamples;
  score.too_quiet = score.peak_dbfs < kTooQuietDbfs;
}

// Rises of the log energy, one value per envelope hop, mean removed.
std::vector<double> onset_envelope(std::vector<double> level) {
  if (level.empty()) return {};
  const double floor = *std::max_element(level.begin(), level.end()) - kEnvelopeRangeDb;
  for (double& l : level) l = std::max(l, floor);
  std::vector<double> onset(level.size(), 0.0);
  for (std::size_t k = kOnsetSpan; k < level.size(); ++k)
    onset[k] = std::max(0.0, level[k] - level[k - kOnsetSpan]);
  const double mean =
      std::accumulate(onset.begin(), onset.end(), 0.0) / static_cast<double>(onset.size());
  for (double& o : onset) o -= mean;
  return onset;
}

// The lag of the take's phrasing against the guide, in ms; none when either has no onsets.
std::optional<double> measure_timing(std::span<const float> take, const ScoreSignals& song,
                                     std::int64_t start, CorrelatorSet& transforms) {
  if (take.size() < kLevelWindow) return {};
  const std::size_t hops = (take.size() - kLevelWindow) / kEnvelopeHop + 1;
  const std::vector<double> ot = onset_envelope(levels(take, 0, hops));
  if (std::all_of(take.begin(), take.end(), [](float v) { return v == 0; }) ||
      std::all_of(ot.begin(), ot.end(), [](double v) { return v == 0; }))
    return {};
  // The guide's envelope on the song's grid, which starts `behind` samples before the take's
  // earliest reach.
  const std::int64_t from = start - kTimingHops * static_cast<std::int64_t>(kEnvelopeHop);
  const std::int64_t first_hop = floor_div(from, static_cast<std::int64_t>(kSongHop));
  const std::int64_t behind = from - first_hop * static_cast<std::int64_t>(kSongHop);
  const std::vector<double> og =
      onset_envelope(guide_levels(song.guide, song.analysis, first_hop, hops + 2 * kTimingHops));
  // Guide index k + offset meets take index k at lag = kTimingHops − offset.
  const std::vector<float> take_onsets(ot.begin(), ot.end());
  const std::vector<float> guide_onsets(og.begin(), og.end());
  const std::size_t lags = 2 * static_cast<std::size_t>(kTimingHops) + 1;
  std::vector<float> by_offset(lags);
  // Offsets up to `lags` − 1 stay clear of the circular wrap once the transform holds the guide's.
  transforms.of_size(std::bit_ceil(guide_onsets.size()))
      .correlate(take_onsets, guide_onsets, by_offset);
  const std::vector<double> c(by_offset.rbegin(), by_offset.rend());
  if (*std::max_element(c.begin(), c.end()) <= 0) return {};
  const double lag = refined_peak(c) - static_cast<double>(kTimingHops);
  return (lag * kEnvelopeHop + static_cast<double>(behind)) * 1000.0 / kAnalysisRate;
}

void score_pitch(const PitchTrack& take, const PitchTrack& reference, TakeScore& score) {
  std::vector<double> cents;
  for (std::size_t k = 0; k < std::min(take.f0_hz.size(), reference.f0_hz.size()); ++k) {
    if (take.f0_hz[k] <= 0 || reference.f0_hz[k] <= 0) continue;
    const double d = 1200.0 * std::log2(static_cast<double>(take.f0_hz[k]) / reference.f0_hz[k]);
    cents.push_back(d - 1200.0 * std::round(d / 1200.0));
  }
  if (cents.empty()) return;
  const auto in_tune = std::count_if(cents.begin(), cents.end(),
                                     [](double c) { return std::fabs(c) <= kInTuneCents; });
  score.in_tune_percent =
      round_to_tenth(100.0 * static_cast<double>(in_tune) / static_cast<double>(cents.size()));
  const auto middle = cents.begin() + static_cast<std::ptrdiff_t>(cents.size() / 2);
  std::nth_element(cents.begin(), middle, cents.end());
  score.median_cents = round_to_tenth(*middle);
}

// The second difference: it weighs each frequency by about the square of its height, so a sung
// note that meets a low note of the instrumental does not pass for the instrumental itself, while
// a true copy keeps its gain (both signals go through the same filter).
std::vector<float> emphasised(std::span<const float> x) {
  std::vector<float> out(x.size(), 0.0f);
  for (std::size_t i = 2; i < x.size(); ++i) out[i] = x[i] - 2 * x[i - 1] + x[i - 2];
  return out;
}

std::optional<double> measure_bleed(std::span<const float> voice, const ScoreSignals& song,
                                    std::int64_t start, CorrelatorSet& transforms) {
  const auto lags = static_cast<std::size_t>(2 * kBleedLag + 1);
  const std::vector<float> take = emphasised(voice);
  std::vector<float> around =
      instrumental_d2(song.instrumental, song.analysis, start - kBleedLag, take.size() + lags - 1);
  // As emphasised() makes it of the cut-out piece alone.
  std::fill_n(around.begin(), std::min<std::size_t>(2, around.size()), 0.0f);
  const double take_energy = energy(take);
  if (take_energy <= 0 || energy(around) <= 0) return {};
  // Lags up to `lags` − 1 stay clear of the circular wrap once the transform holds `around`.
  Correlator& correlator = transforms.of_size(std::bit_ceil(around.size()));
  std::vector<float> c(lags);
  correlator.correlate(take, around, c);
  const auto best = static_cast<std::size_t>(std::max_element(c.begin(), c.end()) - c.begin());
  const double inst_energy = energy(std::span(around).subspan(best, take.size()));
  if (c[best] <= 0 || inst_energy <= 0) return {};
  const double rho = c[best] / std::sqrt(take_energy * inst_energy);
  const double gain_db = 20.0 * std::log10(c[best] / inst_energy);
  // A copy of the instrumental stands out at one lag; a chance likeness of voice and band does
  // not stand out from its neighbours.
  double spread = 0;
  std::size_t others = 0;
  for (std::size_t l = 0; l < c.size(); ++l) {
    if (l + kPeakWidth >= best && l <= best + kPeakWidth) continue;
    spread += static_cast<double>(c[l]) * c[l];
    ++others;
  }
  const double prominence = c[best] / std::sqrt(spread / static_cast<double>(others));
  if (rho < kBleedCorrelation || prominence < kBleedProminence || gain_db < kBleedFloorDb)
    return {};
  return round_to_tenth(gain_db);
}

}  // namespace

TakeScore score_take(std::span<const float> take, std::int64_t song_start_sample,
                     const ScoreSignals& song) {
  CorrelatorSet transforms;
  return score_take(take, song_start_sample, song, transforms);
}

TakeScore score_take(std::span<const float> take, std::int64_t song_start_sample,
                     const ScoreSignals& song, CorrelatorSet& transforms) {
  TakeScore score;
  score_level(take, score);
  const std::vector<float> voice = to_analysis_rate(take);
  const std::int64_t start = floor_div(song_start_sample, static_cast<std::int64_t>(kAnalysisStep));

  if (!song.guide.empty()) {
    // The take read from the song's 2 ms grid on, where the guide's values lie: a take that
    // copies the guide then meets it frame by frame.
    const auto onto_grid = static_cast<std::size_t>(
        std::min<std::int64_t>(floor_mod(-start, static_cast<std::int64_t>(kSongHop)),
                               static_cast<std::int64_t>(voice.size())));
    const std::span<const float> on_grid = std::span(voice).subspan(onto_grid);
    const std::int64_t grid_start = start + static_cast<std::int64_t>(onto_grid);
    score.timing_ms = measure_timing(on_grid, song, grid_start, transforms);
    // The guide read at the measured lag: a late phrase is compared with the notes it sings.
    const double lag = score.timing_ms.value_or(0.0) * kAnalysisRate / 1000.0;
    const auto first_hop = static_cast<std::int64_t>(
        std::llround((static_cast<double>(grid_start) - lag) / static_cast<double>(kSongHop)));
    const PitchTrack sung = pitch_track(on_grid, transforms);
    const PitchTrack guide{kPitchHopMs,
                           guide_pitch(song.guide, song.analysis, first_hop, kPitchHop / kSongHop,
                                       sung.f0_hz.size(), transforms)};
    score_pitch(sung, guide, score);
  } else if (song.reference != nullptr) {
    const double start_ms = static_cast<double>(song_start_sample) / 48.0;
    const PitchTrack sung = pitch_track(voice, transforms);
    score.timing_ms = chart_timing(voice, sung, start_ms, *song.reference, transforms);
    // Compared where the take sits: where a chart places its phrase starts is less sure than a
    // guide's own voice, so its lag does not move the notes.
    score_pitch(sung, resample_track(*song.reference, start_ms, sung.f0_hz.size()), score);
  }
  if (score.timing_ms) score.timing_ms = round_to_tenth(*score.timing_ms);
  if (!song.instrumental.empty()) score.bleed_db = measure_bleed(voice, song, start, transforms);
  return score;
}

}  // namespace lyrafold
