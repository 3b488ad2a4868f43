#include "audio_codec/stream_decoder.h"

// How FFmpeg's outcomes map onto the decoder's sentences:
//   file cannot be opened as a regular file          "Audiodatei kann nicht geöffnet werden."
//   avformat_open_input / find_stream_info fail      "Audioformat nicht lesbar."
//   no audio stream                                  "Keine Audiospur."
//   codecpar->sample_rate <= 0                       "Samplerate fehlt."
//   no decoder, or avcodec_open2 fails               "Audiodecoder fehlt."
//   av_read_frame: AVERROR_EOF, or any error once     end of stream (complete or cut off)
//     the reader ran out of bytes
//   av_read_frame: any other error                   "Audiodatei ist beschädigt."
//   send_packet / receive_frame error                "Audio konnte nicht dekodiert werden.",
//     except on the cut-short last packet of a       end of stream (see is_truncated_tail)
//     file that ends early
//   frame with 0 or >2 channels or another rate      "Nur Mono/Stereo mit fester Samplerate ..."
//   more than 370 s at the file rate                 "Audio überschreitet sechs Minuten ..."
//   EOF before any frame                             "Audiodatei ist leer."

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "audio_codec/chunked_resampler.h"
#include "audio_codec/fft_converter.h"
#include "audio_codec/frame_samples.h"
#include "audio_codec/media_input.h"
#include "support/sample_buffer.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace lyrafold {
namespace {

using media::ByteSource;

constexpr std::uint64_t kLimitSeconds = 370;
// Above this a 370-second file could not be held in memory sensibly; real files stop at 768 kHz.
constexpr int kMaxFileRate = 768000;

constexpr std::string_view kCannotOpen = "Audiodatei kann nicht geöffnet werden.";
constexpr std::string_view kUnreadable = "Audioformat nicht lesbar.";
constexpr std::string_view kNoTrack = "Keine Audiospur.";
constexpr std::string_view kNoRate = "Samplerate fehlt.";
constexpr std::string_view kNoDecoder = "Audiodecoder fehlt.";
constexpr std::string_view kDecodeFailed = "Audio konnte nicht dekodiert werden.";
constexpr std::string_view kLayout = "Nur Mono/Stereo mit fester Samplerate unterstützt.";
constexpr std::string_view kTooLong = "Audio überschreitet sechs Minuten plus Vorlauf.";
constexpr std::string_view kEmpty = "Audiodatei ist leer.";
constexpr std::string_view kDamaged = "Audiodatei ist beschädigt.";

Error error(std::string_view text) { return fail(std::string(text)); }

struct Track {
  int index = -1;
  std::uint32_t rate = 0;
  // Frames the container declares for the track, where that figure is exact (see below).
  std::uint64_t declared_frames = std::numeric_limits<std::uint64_t>::max();
  // The length the demuxer expects, exact or estimated; 0 when unknown. Only sizes buffers.
  std::uint64_t expected_frames = 0;
};

// Channel buffers are reserved for the expected length up to this many frames (six minutes at
// 88.2 kHz); beyond it they grow as needed. Keeps absurd headers from reserving gigabytes.
constexpr std::uint64_t kMaxReservedFrames = std::uint64_t{32} << 20;

// The demuxers size some buffers by what a header declares before reading it (a WAV's INFO tag
// of 1.6 GB in a 60-byte file). No block of a real audio file, cover art included, comes near
// this; above it FFmpeg's allocation fails and the file is refused as unreadable.
constexpr std::size_t kMaxDecoderBlock = std::size_t{64} << 20;

// The track that plays by default: the first audio stream flagged as default, else the first
// audio stream. Video (cover art) and data streams never count.
int default_audio_stream(const AVFormatContext& format) {
  int first = -1;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& st = *format.streams[i];
    if (st.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (st.disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

// Decoders emit encoder padding at the end unless the demuxer trims it. Where the container
// states the true length, cut the output there:
//   MP4/M4A/MOV  the edit list's duration (AAC keeps ~1024 frames of tail padding otherwise)
//   WAV          the `fact` chunk for block codecs (ADPCM pads to whole blocks); data size for PCM
//   Matroska     the segment duration in milliseconds, rounded up so no real frame is lost
//                (Vorbis keeps its last block's padding otherwise)
// Raw MP3/MP2/ADTS estimate their length from the bitrate and a Xing frame count can be stale
// (concatenated files), Ogg and FLAC are exact already: none of these is trimmed.
std::uint64_t declared_frames(const AVFormatContext& format, const AVStream& st,
                              std::uint32_t rate) {
  constexpr auto none = std::numeric_limits<std::uint64_t>::max();
  if (format.duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return none;
  const std::string_view name = format.iformat->name;
  const bool mov = name.starts_with("mov,");
  const bool wav = name == "wav";
  const bool matroska = name.starts_with("matroska");
  const AVRational per_frame{1, static_cast<int>(rate)};
  if ((mov || wav) && st.duration > 0 && st.duration != AV_NOPTS_VALUE)
    return static_cast<std::uint64_t>(
        av_rescale_q_rnd(st.duration, st.time_base, per_frame,
                         static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX)));
  if (matroska && format.duration > 0 && format.duration != AV_NOPTS_VALUE)
    return static_cast<std::uint64_t>(
        av_rescale_q_rnd(format.duration, AVRational{1, AV_TIME_BASE}, per_frame,
                         static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX)));
  return none;
}

std::uint64_t expected_frames(const AVFormatContext& format, const AVStream& st,
                              std::uint32_t rate) {
  const AVRational per_frame{1, static_cast<int>(rate)};
  std::int64_t frames = 0;
  if (st.duration > 0 && st.duration != AV_NOPTS_VALUE)
    frames = av_rescale_q(st.duration, st.time_base, per_frame);
  else if (format.duration > 0 && format.duration != AV_NOPTS_VALUE)
    frames = av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, per_frame);
  return frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
}

// The decoding loop's state: the channel list (created by the first buffer), the limits and,
// when the result is wanted at another rate, the converter that takes the samples as they come.
class Collector {
 public:
  Collector(const Track& track, std::optional<std::uint32_t> convert_to)
      : track_(track), limit_(kLimitSeconds * track.rate), convert_to_(convert_to) {}

  // Checks one decoded buffer and appends its samples.
  Status add(const AVFrame& frame) {
    const int count = frame.ch_layout.nb_channels;
    if (count < 1 || count > 2 || frame.sample_rate != static_cast<int>(track_.rate))
      return error(kLayout);
    if (!channels_)
      if (auto s = create_channels(static_cast<std::size_t>(count)); !s) return s;
    const std::uint64_t room = track_.declared_frames - std::min(track_.declared_frames, frames_);
    frames_ += media::append_frame(frame, *channels_,
                                   static_cast<std::size_t>(std::min<std::uint64_t>(
                                       room, std::numeric_limits<std::size_t>::max())));
    if (frames_ > limit_) return error(kTooLong);
    return convert_whole_chunks();
  }

  bool started() const { return channels_.has_value(); }

  // The samples so far at the result's rate.
  const ChannelData& samples() const {
    static const ChannelData none;
    if (resampler_) return resampler_->output();
    return channels_ ? *channels_ : none;
  }

  // Converted frames near the end may still be trimmed to the exact length when decoding ends.
  std::uint64_t final_frames() const {
    if (resampler_) return resampler_->settled_frames();
    return channels_ && !channels_->empty() ? (*channels_)[0].size() : 0;
  }

  // The samples at the file's rate, or converted to the requested one.
  Result<DecodedAudio> finish() && {
    if (!resampler_) return DecodedAudio{std::move(*channels_), track_.rate, track_.rate, frames_};
    auto converted = std::move(*resampler_).finish(*channels_, offset_, frames_);
    if (!converted) return std::move(converted).take_error();
    return DecodedAudio{std::move(*converted), *convert_to_, track_.rate, frames_};
  }

 private:
  // Frames already handed to the converter are dropped from the front once this many gather.
  static constexpr std::size_t kCompactFrames = std::size_t{1} << 16;

  Status create_channels(std::size_t count) {
    channels_.emplace(count);
    const std::uint64_t expected =
        std::min<std::uint64_t>({track_.expected_frames, track_.declared_frames, limit_});
    if (convert_to_ && *convert_to_ != track_.rate) {
      auto resampler = ChunkedResampler::create(track_.rate, *convert_to_, count,
                                                std::min(expected, kMaxReservedFrames));
      if (!resampler) return std::move(resampler).take_error();
      resampler_.emplace(std::move(*resampler));
      for (auto& channel : *channels_) channel.reserve(kCompactFrames + 8192);
      return {};
    }
    // Reserving the whole expected length avoids copying and re-faulting growing arrays.
    const auto reserve = static_cast<std::size_t>(std::min(expected + 8192, kMaxReservedFrames));
    for (auto& channel : *channels_) reserve_samples(channel, reserve);
    return {};
  }

  Status convert_whole_chunks() {
    if (!resampler_) return {};
    auto dropped = resampler_->feed_and_drop(*channels_, offset_, kCompactFrames);
    if (!dropped) return std::move(dropped).take_error();
    return {};
  }

  Track track_;
  std::uint64_t limit_;
  std::optional<std::uint32_t> convert_to_;
  std::uint64_t frames_ = 0;  // frames decoded so far, at the file's rate
  std::optional<ChannelData> channels_;
  std::optional<ChunkedResampler> resampler_;
  std::size_t offset_ = 0;  // frames of channels_ already converted
};

// Sends one packet (nullptr drains the decoder) and collects every buffer it yields.
// Outcome mapping: any error from avcodec_send_packet / avcodec_receive_frame other than
// EAGAIN (decoder wants input) and EOF (drained) is a failed packet; FFmpeg's decoders report
// damaged data this way and nothing is skipped.
enum class PacketOutcome { ok, decode_error };
Result<PacketOutcome> decode_packet(AVCodecContext& decoder, const AVPacket* packet, AVFrame& frame,
                                    Collector& collector) {
  if (avcodec_send_packet(&decoder, packet) < 0) return PacketOutcome::decode_error;
  for (;;) {
    const int rc = avcodec_receive_frame(&decoder, &frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return PacketOutcome::ok;
    if (rc < 0) return PacketOutcome::decode_error;
    Status added = collector.add(frame);
    av_frame_unref(&frame);
    if (!added) return std::move(added).take_error();
  }
}

// The demuxer asked for bytes past the end of the file, and the reader had no error of its own:
// whatever the demuxer then reports (ADTS answers a header cut short with EIO) is the file's
// early end, the "unexpected end of file" case, not damage.
bool ran_out_of_bytes(const AVFormatContext& format) {
  return format.pb != nullptr && avio_feof(format.pb) && format.pb->error == 0;
}

// Whether the bytes of a packet that fails to decode stop short of what its file promised, i.e.
// the file ends early inside it:
//   - the demuxer read fewer bytes than the container gave the packet (FFmpeg flags it corrupt);
//   - the container states an exact length for the track and the packet ends before it, so audio
//     is missing after it (FLAC's STREAMINFO, AIFF's frame count);
//   - an ADTS frame header claims more bytes than the packet has.
// A complete file keeps none of these promises open, so damage in its last packet stays damage.
bool packet_cut_short(const AVFormatContext& format, const AVStream& st, const AVPacket& packet) {
  if (packet.flags & AV_PKT_FLAG_CORRUPT) return true;
  if (format.duration_estimation_method == AVFMT_DURATION_FROM_STREAM && st.duration > 0 &&
      st.duration != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE && packet.duration > 0) {
    const std::int64_t start = st.start_time == AV_NOPTS_VALUE ? 0 : st.start_time;
    if (packet.pts + packet.duration < start + st.duration) return true;
  }
  const bool adts = std::string_view(format.iformat->name) == "aac";
  if (adts && packet.size >= 7 && packet.data[0] == 0xFF && (packet.data[1] & 0xF6) == 0xF0) {
    const int frame_length =
        ((packet.data[3] & 0x03) << 11) | (packet.data[4] << 3) | (packet.data[5] >> 5);
    if (frame_length > packet.size) return true;
  }
  return false;
}

// A packet that fails to decode is the cut-off end of a truncated file when no packet of the
// track follows it, its bytes run up to the end of the file and they stop short of what the
// file promised: the reader ran out of bytes in the middle of it, which is the "unexpected end
// of file" case, so decoding ends there with what it has. Anywhere else, and in the last packet
// of a complete file, a packet that fails to decode is damage.
bool is_truncated_tail(AVFormatContext& format, const AVPacket& failed, int track,
                       const ByteSource& source, AVPacket& scratch) {
  if (!packet_cut_short(format, *format.streams[track], failed)) return false;
  const std::int64_t end = failed.pos < 0 ? -1 : failed.pos + failed.size;
  for (;;) {
    const int rc = av_read_frame(&format, &scratch);
    if (rc < 0)
      return (rc == AVERROR_EOF || ran_out_of_bytes(format)) && (end < 0 || end >= source.size());
    const bool ours = scratch.stream_index == track;
    av_packet_unref(&scratch);
    if (ours) return false;
  }
}

}  // namespace

struct StreamDecoder::State {
  State(ByteSource& bytes, std::unique_ptr<media::FileSource> file)
      : owned(std::move(file)), source(bytes), stream(bytes) {}
  std::unique_ptr<media::FileSource> owned;
  ByteSource& source;
  media::MediaStream stream;
  media::FormatPtr format;
  media::CodecPtr decoder;
  media::PacketPtr packet, scratch;
  media::FramePtr frame;
  Track track;
  std::optional<Collector> collector;
  bool ended = false;
};

Result<std::unique_ptr<StreamDecoder>> StreamDecoder::open(
    const std::filesystem::path& path, std::optional<std::uint32_t> convert_to) {
  auto file = media::FileSource::open(path);
  if (!file) return error(kCannotOpen);
  media::ByteSource& bytes = *file;
  auto state = std::make_unique<State>(bytes, std::move(file));
  return StreamDecoder::open_state(std::move(state), convert_to);
}

Result<std::unique_ptr<StreamDecoder>> StreamDecoder::open(
    media::ByteSource& source, std::optional<std::uint32_t> convert_to) {
  return open_state(std::make_unique<State>(source, nullptr), convert_to);
}

Result<std::unique_ptr<StreamDecoder>> StreamDecoder::open_state(
    std::unique_ptr<State> s, std::optional<std::uint32_t> convert_to) {
  // Set once for the process; only the decoder uses FFmpeg.
  static const bool capped = [] {
    av_max_alloc(kMaxDecoderBlock);
    return true;
  }();
  (void)capped;
  // Probe by content only (empty name, no format hint, default options).
  if (s->stream.get() == nullptr) return error(kCannotOpen);
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return error(kCannotOpen);
  raw->pb = s->stream.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // avformat_open_input frees the context itself on failure.
  if (avformat_open_input(&raw, "", nullptr, nullptr) < 0) return error(kUnreadable);
  s->format.reset(raw);
  AVFormatContext& format = *s->format;
  // Raw streams (ADTS, MPEG audio) only know their parameters after a look at the first frames.
  if (avformat_find_stream_info(&format, nullptr) < 0) return error(kUnreadable);

  Track& track = s->track;
  track.index = default_audio_stream(format);
  if (track.index < 0) return error(kNoTrack);
  AVStream& st = *format.streams[track.index];
  for (unsigned i = 0; i < format.nb_streams; ++i)
    if (static_cast<int>(i) != track.index) format.streams[i]->discard = AVDISCARD_ALL;

  if (st.codecpar->sample_rate <= 0) return error(kNoRate);
  track.rate = static_cast<std::uint32_t>(st.codecpar->sample_rate);
  // Rates the converter cannot handle fail now rather than after decoding everything.
  if (st.codecpar->sample_rate > kMaxFileRate)
    return fail("Samplerate " + std::to_string(track.rate) + " Hz wird nicht unterstützt.");
  if (auto rates = FftConverter::check_rates(track.rate, kEngineRate); !rates)
    return std::move(rates).take_error();
  track.declared_frames = declared_frames(format, st, track.rate);
  track.expected_frames = expected_frames(format, st, track.rate);

  const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
  if (codec == nullptr) return error(kNoDecoder);
  s->decoder.reset(avcodec_alloc_context3(codec));
  if (!s->decoder || avcodec_parameters_to_context(s->decoder.get(), st.codecpar) < 0 ||
      avcodec_open2(s->decoder.get(), codec, nullptr) < 0)
    return error(kNoDecoder);

  s->packet.reset(av_packet_alloc());
  s->scratch.reset(av_packet_alloc());
  s->frame.reset(av_frame_alloc());
  if (!s->packet || !s->scratch || !s->frame) return error(kDamaged);
  s->collector.emplace(track, convert_to);
  return std::make_unique<StreamDecoder>(std::move(s));
}

StreamDecoder::StreamDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
StreamDecoder::~StreamDecoder() = default;

Status StreamDecoder::decode_until(std::uint64_t frames) {
  while (!s_->ended && s_->collector->final_frames() < frames)
    if (auto stepped = step(); !stepped) return stepped;
  return {};
}

bool StreamDecoder::ended() const { return s_->ended; }
std::uint64_t StreamDecoder::final_frames() const { return s_->collector->final_frames(); }
const ChannelData& StreamDecoder::samples() const { return s_->collector->samples(); }

// Reads and decodes one packet of the track; at the end of the stream, drains the decoder.
Status StreamDecoder::step() {
  State& s = *s_;
  AVFormatContext& format = *s.format;
  // av_read_frame ends every stream, complete or cut off, with AVERROR_EOF (our reader turns the
  // end of the bytes into it), or with another error once the bytes ran out in the middle of a
  // packet: that is the end. Any other error is damage the demuxer found.
  const int rc = av_read_frame(&format, s.packet.get());
  if (rc == AVERROR_EOF || (rc < 0 && ran_out_of_bytes(format))) {
    // Decoders hold back frames (delay, lookahead); drain them.
    s.ended = true;
    auto outcome = decode_packet(*s.decoder, nullptr, *s.frame, *s.collector);
    if (!outcome) return std::move(outcome).take_error();
    if (*outcome == PacketOutcome::decode_error) return error(kDecodeFailed);
    return {};
  }
  if (rc < 0) return error(kDamaged);
  if (s.packet->stream_index != s.track.index) {
    av_packet_unref(s.packet.get());
    return {};
  }
  auto outcome = decode_packet(*s.decoder, s.packet.get(), *s.frame, *s.collector);
  if (!outcome) return std::move(outcome).take_error();
  if (*outcome == PacketOutcome::decode_error) {
    // The cut-off end of a truncated file ends decoding with what it has, undrained.
    if (!is_truncated_tail(format, *s.packet, s.track.index, s.source, *s.scratch))
      return error(kDecodeFailed);
    s.ended = true;
  }
  av_packet_unref(s.packet.get());
  return {};
}

Result<DecodedAudio> StreamDecoder::finish() && {
  if (!s_->collector->started()) return error(kEmpty);
  return std::move(*s_->collector).finish();
}

}  // namespace lyrafold
