#include "audio/playback_fill.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "audio/run_audio.h"
#include "audio/sample_math.h"
#include "audio_codec/chunked_resampler.h"
#include "audio_codec/resample.h"
#include "audio_codec/stream_decoder.h"

namespace lyrafold {
namespace {

constexpr std::size_t kStepFrames = 8192;         // 48 kHz frames mixed per step (≈ 170 ms)
constexpr std::size_t kLeadFrames = kEngineRate;  // filled before the stream starts: one second
// Converted 48 kHz frames are dropped from the front once this many gather.
constexpr std::size_t kCompactFrames = std::size_t{1} << 16;

constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();

std::shared_ptr<const PlaybackFeed> as_const(std::shared_ptr<PlaybackFeed> feed) { return feed; }

// A song file being decoded: read through its decoder until the end, then held whole.
class SongInput {
 public:
  explicit SongInput(std::unique_ptr<StreamDecoder> decoder) : decoder_(std::move(decoder)) {}

  // Decodes until `frames` are final or the file ends.
  Status reach(std::uint64_t frames) {
    if (!decoder_) return {};
    if (auto decoded = decoder_->decode_until(frames); !decoded) return decoded;
    if (!decoder_->ended()) return {};
    auto whole = std::move(*decoder_).finish();
    if (!whole) return std::move(whole).take_error();
    whole_ = std::move(whole->channels);
    decoder_.reset();
    return {};
  }

  std::uint64_t final_frames() const { return decoder_ ? decoder_->final_frames() : kAll; }
  const ChannelData& samples() const { return decoder_ ? decoder_->samples() : whole_; }
  ChannelData& whole() { return whole_; }

 private:
  std::unique_ptr<StreamDecoder> decoder_;
  ChannelData whole_;
};

// Takes mixed 48 kHz frames in order and puts them into the feed, converted when the device runs
// at another rate; publishes what is final.
class FeedWriter {
 public:
  FeedWriter(std::shared_ptr<PlaybackFeed> feed, std::optional<ChunkedResampler> converter)
      : feed_(std::move(feed)), converter_(std::move(converter)), pending_(feed_->channels()) {}

  // Room for 48 kHz frames [from, to): one pointer per channel to frame `from`.
  std::vector<float*> room(std::size_t from, std::size_t to) {
    std::vector<float*> out;
    for (auto& channel : pending_) {
      channel.resize(to - pending_from_);
      out.push_back(channel.data() + (from - pending_from_));
    }
    return out;
  }

  // Frames up to `to` are mixed.
  Status written(std::size_t to) {
    if (!converter_) {
      copy_out(pending_, 0, to - pending_from_);
      pending_from_ = to;
      for (auto& channel : pending_) channel.clear();
      feed_->publish(copied_);
      return {};
    }
    auto dropped = converter_->feed_and_drop(pending_, converted_, kCompactFrames);
    if (!dropped) return std::move(dropped).take_error();
    pending_from_ += *dropped;
    // Converted frames near the converter's end wait for the last chunk, which may trim them.
    const std::size_t settled = converter_->settled_frames();
    if (settled > copied_) copy_out(converter_->output(), copied_, settled);
    feed_->publish(copied_);
    return {};
  }

  // All `total` 48 kHz frames are mixed.
  Status finish(std::size_t total) {
    if (converter_) {
      auto out = std::move(*converter_).finish(pending_, converted_, total);
      if (!out) return std::move(out).take_error();
      copy_out(*out, copied_, std::min(feed_->length(), (*out)[0].size()));
      converter_.reset();
    }
    feed_->publish(feed_->length());
    return {};
  }

 private:
  // Frames [from, to) of `in` go to the feed at its write position.
  void copy_out(const ChannelData& in, std::size_t from, std::size_t to) {
    to = std::min(to, from + (feed_->length() - copied_));
    for (std::size_t c = 0; c < in.size(); ++c)
      std::copy(in[c].begin() + static_cast<std::ptrdiff_t>(from),
                in[c].begin() + static_cast<std::ptrdiff_t>(to), feed_->writable(c) + copied_);
    copied_ += to - from;
  }

  std::shared_ptr<PlaybackFeed> feed_;
  std::optional<ChunkedResampler> converter_;
  ChannelData pending_;           // mixed 48 kHz frames from `pending_from_` on
  std::size_t pending_from_ = 0;  // 48 kHz frame of pending_[c][0]
  std::size_t converted_ = 0;     // frames of pending_ the converter took
  std::size_t copied_ = 0;        // output frames in the feed
};

}  // namespace

struct PlaybackFill::Inputs {
  Request request;
  RunMode mode;
  std::optional<SongInput> source, guide;  // no source: `fixed` plays
  ChannelData fixed;
  std::int64_t offset = 0;  // song frame of the playback's first frame
  std::size_t length = 0;   // playback frames at 48 kHz
  std::size_t mixed = 0;    // 48 kHz frames mixed so far
  std::shared_ptr<PlaybackFeed> feed;
  std::optional<FeedWriter> writer;
  bool signals = false;
  std::promise<Result<SongSignals>> song;

  // Mixes up to 48 kHz frame `target`, decoding what it needs; checks `stop` between steps.
  Status fill_until(std::size_t target, const std::stop_token& stop) {
    while (mixed < target) {
      if (stop.stop_requested()) return {};
      const std::size_t to = std::min(target, mixed + kStepFrames);
      const std::uint64_t need = static_cast<std::uint64_t>(
          std::max<std::int64_t>(0, offset + static_cast<std::int64_t>(to)));
      for (auto* input : {&source, &guide})
        if (*input)
          if (auto reached = (*input)->reach(need); !reached) return reached;
      const std::vector<float*> out = writer->room(mixed, to);
      mix_frames(out, 0, to - mixed, source->samples(), guide ? &guide->samples() : nullptr,
                 {static_cast<float>(request.source_gain), request.guide_gain},
                 offset + static_cast<std::int64_t>(mixed));
      mixed = to;
      if (auto written = writer->written(mixed); !written) return written;
    }
    if (mixed == length) return writer->finish(length);
    return {};
  }

  // The rest of the song for its signals, a step at a time.
  Status decode_to_end(const std::stop_token& stop) {
    for (auto* input : {&source, &guide})
      while (*input && (*input)->final_frames() != kAll) {
        if (stop.stop_requested()) return {};
        const std::uint64_t next = (*input)->final_frames() + 16 * kStepFrames;
        if (auto reached = (*input)->reach(next); !reached) return reached;
      }
    return {};
  }

  void run(const std::stop_token& stop) noexcept {
    try {
      Status done = fill_until(length, stop);
      if (done && signals) done = decode_to_end(stop);
      if (stop.stop_requested()) return;
      if (!done) {
        if (signals) song.set_value(Error{done.error()});
        return feed->fail(done.error());
      }
      if (!signals) return;
      static const ChannelData none;
      song.set_value(song_signals(source->whole(), guide ? guide->whole() : none, request, mode));
    } catch (const std::bad_alloc&) {
      feed->fail(kOutOfMemory);
    } catch (...) {
      feed->fail(kRunAborted);
    }
  }
};

Result<std::unique_ptr<PlaybackFill>> PlaybackFill::open(
    const Request& request, const RunMode& mode, const std::optional<std::filesystem::path>& source,
    const std::optional<std::filesystem::path>& guide, bool signals) {
  auto in = std::make_unique<Inputs>();
  in->request = request;
  in->mode = mode;
  in->length = range_samples(mode.duration_s);
  in->signals = signals && source;
  if (!source) {
    in->fixed = fixed_playback(request, mode);
    return std::make_unique<PlaybackFill>(std::move(in));
  }
  auto source_decoder = StreamDecoder::open(*source, kEngineRate);
  std::optional<Result<std::unique_ptr<StreamDecoder>>> guide_decoder;
  if (guide) guide_decoder.emplace(StreamDecoder::open(*guide, kEngineRate));
  if (!source_decoder) return std::move(source_decoder).take_error();
  if (guide_decoder && !*guide_decoder) return std::move(*guide_decoder).take_error();
  in->source.emplace(std::move(*source_decoder));
  if (guide_decoder) in->guide.emplace(std::move(**guide_decoder));
  in->offset = mode.offsets_source ? ms_to_samples(request.start_ms) : 0;
  return std::make_unique<PlaybackFill>(std::move(in));
}

PlaybackFill::PlaybackFill(std::unique_ptr<Inputs> inputs) : in_(std::move(inputs)) {}
PlaybackFill::~PlaybackFill() = default;

Result<std::shared_ptr<const PlaybackFeed>> PlaybackFill::start(std::uint32_t output_rate) {
  Inputs& in = *in_;
  if (!in.source) {
    if (output_rate == kEngineRate) return as_const(PlaybackFeed::whole(in.fixed));
    auto converted = resample_channels(in.fixed, kEngineRate, output_rate);
    if (!converted) return std::move(converted).take_error();
    return as_const(PlaybackFeed::whole(*converted));
  }
  std::optional<ChunkedResampler> converter;
  if (output_rate != kEngineRate) {
    auto created = ChunkedResampler::create(kEngineRate, output_rate, 2, in.length);
    if (!created) return std::move(created).take_error();
    converter.emplace(std::move(*created));
  }
  const std::size_t length =
      static_cast<std::size_t>(static_cast<std::uint64_t>(in.length) * output_rate / kEngineRate);
  in.feed = std::make_shared<PlaybackFeed>(2, length);
  in.writer.emplace(in.feed, std::move(converter));
  if (auto lead = in.fill_until(std::min(in.length, kLeadFrames), {}); !lead)
    return std::move(lead).take_error();
  thread_ = std::jthread([&in](std::stop_token stop) { in.run(stop); });
  return as_const(in.feed);
}

std::future<Result<SongSignals>> PlaybackFill::signals() {
  if (!in_->signals) return {};
  return in_->song.get_future();
}

}  // namespace lyrafold
