/*
 * Converts one decoded FFmpeg buffer to floats, channel by channel. append_frame grows every
 * listed channel by the same frame count, then a switch on the sample format picks the element
 * type for a templated copy that reads either one plane per channel or one interleaved plane. Each
 * sample passes through a to_float specialization, which scales integers to about -1..1 and turns
 * non-finite floats into 0.0.
 */
#include "audio_codec/frame_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace lyrafold::media {
namespace {

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

template <class T>
float to_float(T v);
template <>
float to_float(std::uint8_t v) {
  // Unsigned 8-bit is centred on 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 127/128.
  return static_cast<float>(static_cast<int>(v) - 128) * (1.0f / 128.0f);
}
template <>
float to_float(std::int16_t v) {
  return static_cast<float>(v) * (1.0f / 32768.0f);
}
template <>
float to_float(std::int32_t v) {
  // Divides by 2^31, so the most negative value maps to exactly -1.0 and the largest stays just
  // below 1.0.
  return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
}
template <>
float to_float(std::int64_t v) {
  return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
}
template <>
float to_float(float v) {
  // Floats are not rescaled; NaN and infinities become 0.0.
  return finite_or_zero(v);
}
template <>
float to_float(double v) {
  return finite_or_zero(static_cast<float>(v));
}

// Copies `frames` frames of channel `c` into `out`; planar buffers hold one plane per channel,
// packed ones interleave all `stride` channels in plane 0.
template <class T>
void copy_channel(const AVFrame& frame, bool planar, int stride, int c, std::size_t frames,
                  float* out) {
  if (planar) {
    const T* src = reinterpret_cast<const T*>(frame.extended_data[c]);
    for (std::size_t i = 0; i < frames; ++i) out[i] = to_float(src[i]);
  } else {
    const T* src = reinterpret_cast<const T*>(frame.extended_data[0]) + c;
    const auto step = static_cast<std::size_t>(stride);
    // In a packed buffer, sample i of channel c sits at element i * stride + c; for stereo,
    // channel 1 reads elements 1, 3, 5 and so on.
    for (std::size_t i = 0; i < frames; ++i) out[i] = to_float(src[i * step]);
  }
}

void copy_channel(const AVFrame& frame, int c, std::size_t frames, float* out) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int stride = frame.ch_layout.nb_channels;
  // Planar and packed variants of a format map to the same packed format, so one case serves both,
  // and the planar flag picks the branch inside the copy.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      copy_channel<std::uint8_t>(frame, planar, stride, c, frames, out);
      break;
    case AV_SAMPLE_FMT_S16:
      copy_channel<std::int16_t>(frame, planar, stride, c, frames, out);
      break;
    case AV_SAMPLE_FMT_S32:
      copy_channel<std::int32_t>(frame, planar, stride, c, frames, out);
      break;
    case AV_SAMPLE_FMT_S64:
      copy_channel<std::int64_t>(frame, planar, stride, c, frames, out);
      break;
    case AV_SAMPLE_FMT_FLT:
      copy_channel<float>(frame, planar, stride, c, frames, out);
      break;
    case AV_SAMPLE_FMT_DBL:
      copy_channel<double>(frame, planar, stride, c, frames, out);
      break;
    default:
      // An unhandled format still fills the appended range, so the channel keeps its length and
      // stays aligned with the others.
      std::fill(out, out + frames, 0.0f);
      break;  // no decoder produces other formats
  }
}

}  // namespace

std::size_t append_frame(const AVFrame& frame, ChannelData& channels, std::size_t max_frames) {
  // A negative nb_samples counts as zero frames.
  const std::size_t frames =
      std::min(static_cast<std::size_t>(std::max(frame.nb_samples, 0)), max_frames);
  // With nothing to append, no channel is resized.
  if (frames == 0) return 0;
  const int present = frame.ch_layout.nb_channels;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    auto& channel = channels[c];
    const std::size_t start = channel.size();
    // resize zero-fills, so a channel the buffer lacks is left at 0.0 without any copy.
    channel.resize(start + frames);
    // Buffer channels beyond the list's size are never read.
    if (static_cast<int>(c) < present)
      copy_channel(frame, static_cast<int>(c), frames, &channel[start]);
  }
  return frames;
}

}  // namespace lyrafold::media
