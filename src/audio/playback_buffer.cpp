#include "audio/playback_buffer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/analysis_signal.h"
#include "audio/calibration.h"
#include "audio/song_analysis.h"

namespace lyrafold {
namespace {

// The output indices [from, to) whose song position offset + k lies inside a channel of `size`.
struct Span {
  std::size_t from, to;
};

Span inside(std::int64_t offset, std::size_t size, std::size_t from, std::size_t to) {
  const auto lo = static_cast<std::int64_t>(from), hi = static_cast<std::int64_t>(to);
  const std::int64_t first = std::clamp<std::int64_t>(-offset, lo, hi);
  const std::int64_t last =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(size) - offset, first, hi);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

// The song positions (analysis rate) scoring reads for the run's takes: the run's range moved by
// the latency, with room for the timing search and the frames read beyond a take.
std::pair<std::int64_t, std::int64_t> take_reach(const Request& request, const RunMode& mode) {
  constexpr double kRoomMs = 500.0;
  constexpr double kPerMs = kAnalysisRate / 1000.0;
  const double from_ms = request.start_ms - request.latency_ms - kRoomMs;
  const double to_ms = request.start_ms + mode.duration_s * 1000.0 - request.latency_ms + kRoomMs;
  return {static_cast<std::int64_t>(std::floor(from_ms * kPerMs)),
          static_cast<std::int64_t>(std::ceil(to_ms * kPerMs))};
}

}  // namespace

ChannelData fixed_playback(const Request& request, const RunMode& mode) {
  ChannelData playback(2, std::vector<float>(range_samples(mode.duration_s), 0.0f));
  if (request.mode == "calibrate")
    for (auto& channel : playback) write_click_track(channel);
  return playback;
}

void mix_frames(std::span<float* const> out, std::size_t from, std::size_t to,
                const ChannelData& source, const ChannelData* guide, MixGains gains,
                std::int64_t offset) {
  // Whole runs of samples per source: a loop without bounds checks is several times faster over
  // minutes of audio.
  for (std::size_t c = 0; c < out.size(); ++c) {
    float* o = out[c];
    std::fill(o + from, o + to, 0.0f);
    const auto add = [&](const ChannelData& in, float gain) {
      if (in.empty()) return;
      const std::vector<float>& channel = in[std::min(c, in.size() - 1)];
      const Span span = inside(offset, channel.size(), from, to);
      const float* x =
          channel.data() + static_cast<std::size_t>(offset + static_cast<std::int64_t>(span.from));
      for (std::size_t k = span.from; k < span.to; ++k, ++x) o[k] += *x * gain;
    };
    add(source, gains.source);
    if (guide != nullptr) add(*guide, gains.guide);
    for (std::size_t k = from; k < to; ++k) o[k] = std::clamp(o[k], -1.0f, 1.0f);
  }
}

SongSignals song_signals(const ChannelData& instrumental, const ChannelData& guide,
                         const Request& request, const RunMode& mode) {
  SongSignals song{mono_analysis(instrumental), mono_analysis(guide), {}};
  const auto reach = take_reach(request, mode);
  CorrelatorSet transforms;
  song.analysis =
      analyse_song(song.guide, song.instrumental, reach.first, reach.second, transforms);
  return song;
}

}  // namespace lyrafold
