/*
 * Runs the score subcommand: the first two arguments name the take and guide files, and any later
 * ones come as flag/value pairs. Each file is decoded and reduced to one channel, the take is
 * scored against the guide (and an optional instrumental) from a millisecond offset, and the score
 * is printed as compact JSON. Any bad argument or decode error is written to stderr with exit
 * status 1.
 */
#include "score_command.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "audio/analysis_signal.h"
#include "audio/sample_math.h"
#include "audio/take_score.h"
#include "audio_codec/decode.h"

namespace lyrafold {
namespace {

int refuse(std::string_view message) {
  std::cerr << message << '\n';
  return 1;
}

std::vector<float> mono(const ChannelData& channels) {
  if (channels.size() == 1) return channels[0];
  std::vector<float> out(channels.empty() ? 0 : channels[0].size(), 0.0f);
  for (const auto& channel : channels)
    for (std::size_t i = 0; i < out.size() && i < channel.size(); ++i)
      out[i] += channel[i] / static_cast<float>(channels.size());
  return out;
}

// Rejects trailing text: for "12ms" from_chars stops before "ms", so end does not match and
// nullopt is returned.
std::optional<double> parse_ms(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int score_command(std::span<char*> args) {
  constexpr std::string_view kUsage =
      "Aufruf: lyrafold-audio score TAKE.wav GUIDE.wav [--instrumental DATEI] [--at MS]";
  if (args.size() < 2) return refuse(kUsage);
  std::optional<std::string> instrumental_path;
  double at_ms = 0;
  // Flags start after the two paths and each consumes one value; a flag given twice keeps its last
  // value.
  for (std::size_t i = 2; i < args.size(); i += 2) {
    const std::string_view option = args[i];
    if (i + 1 >= args.size()) return refuse(kUsage);
    if (option == "--instrumental") {
      instrumental_path = args[i + 1];
    } else if (option == "--at") {
      const auto ms = parse_ms(args[i + 1]);
      if (!ms) return refuse("Ungültige Zahl: " + std::string(args[i + 1]));
      at_ms = *ms;
    } else {
      return refuse(kUsage);
    }
  }
  auto take = decode_audio_file(args[0]);
  if (!take) return refuse(take.error());
  auto guide = decode_audio_file(args[1]);
  if (!guide) return refuse(guide.error());
  std::vector<float> instrumental;
  if (instrumental_path) {
    auto decoded = decode_audio_file(*instrumental_path);
    if (!decoded) return refuse(decoded.error());
    instrumental = mono_analysis(*decoded);
  }
  const std::vector<float> guide_signal = mono_analysis(*guide);
  const TakeScore score =
      score_take(mono(*take), ms_to_samples(at_ms), {guide_signal, instrumental});
  std::cout << dump_compact(to_json(score)) << '\n';
  return 0;
}

}  // namespace lyrafold
