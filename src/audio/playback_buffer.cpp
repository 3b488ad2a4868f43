#include "audio/playback_buffer.h"

#include <algorithm>
#include <future>

#include "audio/analysis_signal.h"
#include "audio/calibration.h"
#include "audio/sample_math.h"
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

float sample_at(const std::vector<float>& channel, std::int64_t j) {
  const auto index = static_cast<std::uint64_t>(j);
  return index < channel.size() ? channel[index] : 0.0f;
}

}  // namespace

void mix_into(ChannelData& playback, const ChannelData& source, const ChannelData* guide,
              float guide_gain, std::int64_t offset, float source_gain) {
  for (std::size_t c = 0; c < playback.size(); ++c) {
    std::vector<float>& out = playback[c];
    const auto& s = source[std::min(c, source.size() - 1)];
    const auto* g = guide && !guide->empty() ? &(*guide)[std::min(c, guide->size() - 1)] : nullptr;
    // Song positions before 0 stay silent.
    std::size_t k = 0;
    if (offset < 0) {
      const auto silent = static_cast<std::uint64_t>(-(offset + 1)) + 1;
      k = static_cast<std::size_t>(std::min<std::uint64_t>(silent, out.size()));
    }
    for (; k < out.size(); ++k) {
      const std::int64_t j = offset + static_cast<std::int64_t>(k);
      float sum = sample_at(s, j) * source_gain;
      if (g) sum += sample_at(*g, j) * guide_gain;
      out[k] = std::clamp(sum, -1.0f, 1.0f);
    }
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
    *keep = std::async(std::launch::async, [instrumental = std::move(*source_audio),
                                            guide = std::move(guide_channels)] {
      return SongSignals{mono_analysis(instrumental), mono_analysis(guide)};
    });
  }
  return playback;
}

}  // namespace lyrafold
