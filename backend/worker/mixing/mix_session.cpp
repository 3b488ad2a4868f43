#include "mixing/mix_session.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <numeric>
#include <optional>
#include <system_error>

#include "audio_codec/decode.h"
#include "mixing/colour.h"
#include "mixing/loudness_meter.h"
#include "mixing/master.h"
#include "mixing/mix_messages.h"
#include "mixing/mix_progress.h"
#include "mixing/mix_wav.h"
#include "mixing/mp3_encoder.h"
#include "mixing/ordered_work.h"
#include "mixing/placement.h"
#include "mixing/voice_chain.h"

namespace lyrafold::mixing {
namespace {

namespace fs = std::filesystem;

constexpr float kGuideGain = 0.2f;          // −14 dB: heard as a hint, not as a singer
constexpr double kVoicesOverBackingLu = 1;  // the band sits just above the instrumental
constexpr double kMaxBalanceDb = 30;
constexpr std::int64_t kEndFade = 2400;   // 50 ms: nothing stops on a cliff
constexpr std::int64_t kCutFade = 96000;  // 2 s where a long song is cut at the reveal limit
// No take is this long, so a start beyond it is inaudible either way; holding starts within it
// keeps every sum of positions and lengths far from the 64-bit limits, whatever a row says.
constexpr std::int64_t kFarOutside = std::int64_t{1} << 40;

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Mono becomes two equal channels.
void to_stereo(ChannelData& channels) {
  if (channels.size() == 1) channels.push_back(channels[0]);
}

void fade_out(ChannelData& mix, std::int64_t length) {
  const auto n = std::int64_t(mix[0].size());
  length = std::min(length, n);
  for (std::int64_t i = 0; i < length; ++i) {
    const float g = float(i) / float(length);  // reaches 0 at the last sample
    for (auto& ch : mix) ch[std::size_t(n - 1 - i)] *= g;
  }
}

Result<ChannelData> load_instrumental(const fs::path& path) {
  if (!is_file(path)) return fail(kInstrumentalMissing);
  auto decoded = decode_audio_file(path);
  if (!decoded) return fail(kInstrumentalUnreadable);
  ChannelData mix = std::move(decoded).value();
  to_stereo(mix);
  if (std::int64_t(mix[0].size()) > kMaxMixSamples) {
    for (auto& ch : mix) ch.resize(std::size_t(kMaxMixSamples));
    fade_out(mix, kCutFade);
  }
  return mix;
}

Status add_guide(ChannelData& mix, const fs::path& path) {
  if (!is_file(path)) return fail(kGuideUnavailable);
  auto decoded = decode_audio_file(path);
  if (!decoded) return fail(kGuideUnavailable);
  ChannelData guide = std::move(decoded).value();
  to_stereo(guide);
  for (std::size_t c = 0; c < 2; ++c) {
    const std::size_t n = std::min(mix[c].size(), guide[c].size());
    for (std::size_t i = 0; i < n; ++i) mix[c][i] += kGuideGain * guide[c][i];
  }
  return {};
}

// The take as one channel; a stereo take (not what the app records) is folded down.
Result<std::vector<float>> load_take(const MixTake& take) {
  auto decoded = decode_audio_file(take.path);
  if (!decoded) return fail(unreadable_take_message(take));
  ChannelData ch = std::move(decoded).value();
  if (ch.size() == 2) {
    for (std::size_t i = 0; i < ch[0].size(); ++i) ch[0][i] = 0.5f * (ch[0][i] + ch[1][i]);
  }
  return std::move(ch[0]);
}

// Takes in the order of their starts, and for each its predecessor and successor in its part.
struct Order {
  std::vector<std::size_t> by_start;
  std::vector<std::optional<std::size_t>> previous, next;
};

Order order_takes(const std::vector<MixTake>& takes) {
  Order o;
  o.by_start.resize(takes.size());
  std::iota(o.by_start.begin(), o.by_start.end(), std::size_t{0});
  std::stable_sort(o.by_start.begin(), o.by_start.end(), [&](std::size_t a, std::size_t b) {
    return takes[a].start_sample < takes[b].start_sample;
  });
  o.previous.resize(takes.size());
  o.next.resize(takes.size());
  std::map<std::string, std::size_t> last_of_part;
  for (std::size_t i : o.by_start) {
    if (auto it = last_of_part.find(takes[i].part); it != last_of_part.end()) {
      o.previous[i] = it->second;
      o.next[it->second] = i;
    }
    last_of_part[takes[i].part] = i;
  }
  return o;
}

// Every take processed and placed on one mono voice track as long as the song. Takes are
// independent until they are placed, so they are decoded and processed on every core; placing
// them one by one in order of start keeps the sum the same as on one thread, bit for bit.
Result<std::vector<float>> build_voices(const MixInputs& inputs, const MixParams& params,
                                        std::size_t length, const ProgressReporter& report) {
  std::vector<float> voices(length, 0.0f);
  std::vector<MixTake> takes = inputs.takes;
  for (MixTake& take : takes)
    take.start_sample = std::clamp(take.start_sample, -kFarOutside, kFarOutside);
  const Order order = order_takes(takes);
  // A take's end is known once it is decoded; the next take of its part needs it for its fade-in.
  std::vector<std::optional<Span>> placed(takes.size());
  std::optional<Error> error;

  const std::size_t threads = params.threads > 0 ? params.threads : core_count();
  auto make_chain = [&] { return VoiceChain(params, inputs.reference); };
  auto process = [&](std::size_t k, VoiceChain& chain) {
    const MixTake& take = takes[order.by_start[k]];
    auto samples = load_take(take);
    if (samples && params.voice_processing) chain.process(*samples, take.start_sample);
    return samples;
  };
  auto place = [&](std::size_t k, Result<std::vector<float>>&& samples) {
    if (!samples) {
      error = std::move(samples).take_error();
      return false;
    }
    const std::size_t i = order.by_start[k];
    const Span own{takes[i].start_sample, takes[i].start_sample + std::int64_t(samples->size())};
    placed[i] = own;
    std::optional<Span> previous, next;
    if (order.previous[i]) previous = placed[*order.previous[i]];
    // The successor's length is not known yet, but its start is all the handover needs.
    if (order.next[i])
      next = Span{takes[*order.next[i]].start_sample, takes[*order.next[i]].start_sample};
    add_take(voices, *samples, takes[i].start_sample, envelope_between(previous, own, next));
    report(MixStage::voices, double(k + 1) / double(takes.size()));
    return true;
  };
  // Two takes waiting per worker keep every core busy while the placing catches up.
  run_in_order(takes.size(), threads, 2 * threads, make_chain, process, place);
  if (error) return std::move(*error);
  return voices;
}

// The voices at the instrumental's loudness (plus a little), then on top of it.
void add_voices(ChannelData& mix, ChannelData&& voices, bool balance) {
  double gain = 1;
  if (balance) {
    auto sung_lufs = std::async(std::launch::async, [&] { return integrated_lufs(voices); });
    const double backing = integrated_lufs(mix), sung = sung_lufs.get();
    if (std::isfinite(backing) && std::isfinite(sung)) {
      const double db =
          std::clamp(backing + kVoicesOverBackingLu - sung, -kMaxBalanceDb, kMaxBalanceDb);
      gain = std::pow(10.0, db / 20);
    }
  }
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < mix[c].size(); ++i) mix[c][i] += float(gain * voices[c][i]);
    voices[c] = {};
  }
}

Result<std::uintmax_t> checked_size(const fs::path& path) {
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  if (ec) return fail(kMixNotWritten);
  if (bytes > kMaxFileBytes) return fail(kMixTooLarge);
  return bytes;
}

}  // namespace

Result<MixOutput> mix_session(const MixInputs& inputs, const MixParams& params,
                              const ProgressFn& progress) {
  const ProgressReporter report(progress);
  report(MixStage::instrumental, 0);
  // A missing take fails the job before minutes of work, not after.
  for (const auto& take : inputs.takes) {
    if (!is_file(take.path)) return fail(missing_take_message(take));
  }
  auto loaded = load_instrumental(inputs.instrumental);
  if (!loaded) return std::move(loaded).take_error();
  ChannelData mix = std::move(loaded).value();
  // A song without a separated voice has no guide to add; its instrumental carries the voice.
  if (params.guide && inputs.vocals) {
    if (auto s = add_guide(mix, *inputs.vocals); !s) return std::move(s).take_error();
  }
  report(MixStage::instrumental, 1);

  auto voices = build_voices(inputs, params, mix[0].size(), report);
  if (!voices) return std::move(voices).take_error();
  report(MixStage::colour, 0);
  ChannelData coloured;
  if (params.voice_processing) {
    coloured = apply_colour(std::move(voices).value(), params.preset);
  } else {
    coloured = {voices.value(), std::move(voices).value()};
  }
  add_voices(mix, std::move(coloured), params.voice_processing);
  fade_out(mix, kEndFade);
  report(MixStage::colour, 1);

  report(MixStage::loudness, 0);
  const MasterFigures figures = master_loudness(mix);
  report(MixStage::loudness, 1);

  MixOutput out;
  out.samples = std::int64_t(mix[0].size());
  out.duration_ms = out.samples / 48;
  out.integrated_lufs = figures.integrated_lufs;
  out.true_peak_dbtp = figures.true_peak_dbtp;
  out.wav_path = inputs.output_dir / "mix.wav";
  out.mp3_path = inputs.output_dir / "mix.mp3";
  std::error_code ec;
  fs::create_directories(inputs.output_dir, ec);
  // The encoder takes most of this stage; the WAV is written on the side meanwhile.
  auto mp3 = std::async(std::launch::async, [&] {
    return write_mix_mp3(out.mp3_path, mix, inputs.title, inputs.artist);
  });
  const Status wav = write_mix_wav(out.wav_path, mix);
  report(MixStage::files, 0.3);
  if (auto s = mp3.get(); !s) return std::move(s).take_error();
  if (!wav) return fail(kMixNotWritten);
  auto wav_bytes = checked_size(out.wav_path);
  if (!wav_bytes) return std::move(wav_bytes).take_error();
  auto mp3_bytes = checked_size(out.mp3_path);
  if (!mp3_bytes) return std::move(mp3_bytes).take_error();
  out.wav_bytes = *wav_bytes;
  out.mp3_bytes = *mp3_bytes;
  report(MixStage::files, 1);
  return out;
}

}  // namespace lyrafold::mixing
