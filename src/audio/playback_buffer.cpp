#include "audio/playback_buffer.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <utility>

#include "audio/analysis_signal.h"
#include "audio/calibration.h"
#include "audio/sample_math.h"
#include "audio/song_analysis.h"
#include "audio_codec/decode.h"
#include "support/sample_buffer.h"

namespace lyrafold {
namespace {

ChannelData silent_buffer(std::size_t length) {
  ChannelData playback(2);
  for (auto& channel : playback) {
    reserve_samples(channel, length);
    channel.resize(length, 0.0f);
  }
  return playback;
}

// The output indices [from, to) whose song position offset + k lies inside a channel of `size`.
struct Span {
  std::size_t from, to;
};

Span inside(std::int64_t offset, std::size_t size, std::size_t out_size) {
  const std::int64_t from =
      std::clamp<std::int64_t>(-offset, 0, static_cast<std::int64_t>(out_size));
  const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(size) - offset, from,
                                                   static_cast<std::int64_t>(out_size));
  return {static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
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

void mix_into(ChannelData& playback, const ChannelData& source, const ChannelData* guide,
              float guide_gain, std::int64_t offset, float source_gain) {
  // Whole runs of samples per source: a loop without bounds checks is several times faster over
  // minutes of audio, and this lies on the way to the first played buffer.
  for (std::size_t c = 0; c < playback.size(); ++c) {
    std::vector<float>& out = playback[c];
    const auto add = [&](const std::vector<float>& in, float gain, bool first) {
      const Span span = inside(offset, in.size(), out.size());
      if (span.to == span.from) return;
      float* o = out.data() + span.from;
      const float* x =
          in.data() + static_cast<std::size_t>(offset + static_cast<std::int64_t>(span.from));
      const std::size_t n = span.to - span.from;
      if (first)
        for (std::size_t k = 0; k < n; ++k) o[k] = x[k] * gain;
      else
        for (std::size_t k = 0; k < n; ++k) o[k] += x[k] * gain;
    };
    add(source[std::min(c, source.size() - 1)], source_gain, true);
    if (guide && !guide->empty()) add((*guide)[std::min(c, guide->size() - 1)], guide_gain, false);
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
  }
}

Result<ChannelData> prepare_playback(const Request& request, const RunMode& mode,
                                     const std::optional<std::filesystem::path>& source,
                                     const std::optional<std::filesystem::path>& guide,
                                     std::future<SongSignals>* keep) {
  const std::size_t length = range_samples(mode.duration_s);
  if (!source) {
    ChannelData playback = silent_buffer(length);
    if (request.mode == "calibrate")
      for (auto& channel : playback) write_click_track(channel);
    return playback;
  }
  // The guide decodes on a second thread while this one decodes the source; whatever that thread
  // throws reaches the caller through the future.
  std::future<Result<ChannelData>> guide_decoding;
  if (guide)
    guide_decoding = std::async(std::launch::async, [&] { return decode_audio_file(*guide); });
  auto source_audio = decode_audio_file(*source);
  std::optional<Result<ChannelData>> guide_audio;
  if (guide_decoding.valid()) guide_audio.emplace(guide_decoding.get());
  if (!source_audio) return std::move(source_audio).take_error();
  if (guide_audio && !*guide_audio) return std::move(*guide_audio).take_error();

  ChannelData playback = silent_buffer(length);
  const std::int64_t offset = mode.offsets_source ? ms_to_samples(request.start_ms) : 0;
  mix_into(playback, *source_audio, guide_audio ? &guide_audio->value() : nullptr,
           request.guide_gain, offset, static_cast<float>(request.source_gain));
  if (keep != nullptr) {
    ChannelData guide_channels = guide_audio ? std::move(guide_audio->value()) : ChannelData{};
    *keep = std::async(
        std::launch::async, [instrumental = std::move(*source_audio),
                             guide = std::move(guide_channels), reach = take_reach(request, mode)] {
          SongSignals song{mono_analysis(instrumental), mono_analysis(guide), {}};
          CorrelatorSet transforms;
          song.analysis =
              analyse_song(song.guide, song.instrumental, reach.first, reach.second, transforms);
          return song;
        });
  }
  return playback;
}

}  // namespace lyrafold
