// lyrafold-audio: developer tool around the codec, converter and calibration code.
//   decode FILE [--raw OUT.f32]            channels=N frames=N (at 48 kHz) rate=R native_frames=N
//   resample IN.f32 CHANNELS FROM TO OUT.f32
//   clicks OUT.wav                         the five-second calibration click track
//   measure FILE.wav                       latency_ms=X of a recorded click track
//   simulate-calibrate LATENCY_MS [INPUT_RATE [DRIFT_PPM]]
//                                          latency_ms=X of a calibration run of the engine on the
//                                          simulated host's loopback with that round trip
//   devices                                host=NAME, then one line per device list
//   calibrate [--host pulse|portaudio] [--input NAME] [--output NAME]
//                                          latency_ms=X host=NAME of a calibration run on a real
//                                          host (PULSE_SERVER selects the sound server)
//   score TAKE.wav GUIDE.wav [--instrumental FILE] [--at MS]
//                                          one JSON object: how the take, starting at MS of the
//                                          song, relates to the guide (pitch, timing, level, bleed)
//   record-check [--host pulse|portaudio] [--seconds S]
//                                          one record run on the default devices: plays a test
//                                          signal, records lines from the input, and ends with
//                                          "accepted lag_samples=X" (largest distance of a take
//                                          from its song position; on a loopback the alignment
//                                          error) or "refused: SENTENCE" (exit status 1)
// Failures print the German message on standard error and exit with status 1.

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/calibration.h"
#include "audio/choose_host.h"
#include "audio/devices.h"
#include "audio/run_audio.h"
#include "audio/simulated_host.h"
#include "audio_codec/decode.h"
#include "audio_codec/resample.h"
#include "audio_codec/take_wav.h"
#include "loopback_signal.h"
#include "score_command.h"

namespace {

using namespace lyrafold;

// Prints the message on standard error and returns 1, so every command can end with `return
// failure(...)` and hand the exit status straight to `main`.
int failure(std::string_view message) {
  std::cerr << message << '\n';
  return 1;
}

// Goes through `failure`, so a wrong call prints the German synopsis on standard error and exits
// with status 1.
int usage() {
  return failure(
      "Aufruf: lyrafold-audio decode DATEI [--raw AUS.f32] | resample EIN.f32 KANÄLE VON NACH "
      "AUS.f32 | clicks AUS.wav | measure DATEI.wav | simulate-calibrate LATENZ_MS [EINGANGSRATE "
      "[DRIFT_PPM]] | devices | calibrate [--host pulse|portaudio] [--input NAME] [--output "
      "NAME] | record-check [--host pulse|portaudio] [--seconds S] | score TAKE.wav GUIDE.wav "
      "[--instrumental DATEI] [--at MS]");
}

// `from_chars` must consume the whole text, so "48k" or "2 " fails. It rejects a leading '+' or
// whitespace. Zero is refused as well, which keeps `resample` from dividing by a channel count of
// 0.
Result<std::uint32_t> parse_count(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0)
    return fail("Ungültige Zahl: " + std::string(text));
  return value;
}

// Writes the channels interleaved as float32, a block at a time.
Status write_interleaved(const std::filesystem::path& path, const ChannelData& channels) {
  // The stream is checked only once, after `close`, so a failure to open and a failure to write
  // both end up in the same message.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Every channel is read up to channel 0's length; no channels gives zero frames and an empty
  // file.
  const std::size_t n = channels.empty() ? 0 : channels[0].size();
  constexpr std::size_t kBlock = 16384;
  // One buffer is sized once and reused for every block. Sample i of channel c goes to i *
  // channels + c, so with two channels, frame 3 of channel 1 lands at index 7.
  std::vector<float> block(kBlock * channels.size());
  // The `out` condition stops writing once the stream has failed; the check after `close` then
  // reports it.
  for (std::size_t start = 0; start < n && out; start += kBlock) {
    // The last block may be partial: 40000 frames are written as blocks of 16384, 16384 and 7232.
    const std::size_t frames = std::min(kBlock, n - start);
    for (std::size_t c = 0; c < channels.size(); ++c)
      for (std::size_t i = 0; i < frames; ++i)
        block[i * channels.size() + c] = channels[c][start + i];
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(frames * channels.size() * sizeof(float)));
  }
  // Closing flushes the buffered bytes, so a write error during that flush is still caught by the
  // check below.
  out.close();
  if (!out) return fail("Datei kann nicht geschrieben werden: " + path.string());
  return {};
}

Result<std::vector<float>> read_floats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("Datei kann nicht gelesen werden: " + path.string());
  // The file size comes from seeking to the end, and then the whole file is read in one go.
  in.seekg(0, std::ios::end);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  in.seekg(0);
  // Trailing bytes that do not make up a whole float are dropped: a 10-byte file gives 2 samples.
  std::vector<float> samples(bytes / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(float)));
  if (!in) return fail("Datei kann nicht gelesen werden: " + path.string());
  return samples;
}

int decode(std::span<char*> args) {
  // Accepts exactly `FILE` or `FILE --raw OUT`; any other shape prints the usage.
  if (args.size() != 1 && !(args.size() == 3 && std::string_view(args[1]) == "--raw"))
    return usage();
  // The decoder resamples to the engine rate. `file_rate` and `file_frames` still report the file
  // as stored.
  auto decoded = decode_audio_at(args[0], kEngineRate);
  if (!decoded) return failure(decoded.error());
  const ChannelData& channels = decoded->channels;
  std::cout << "channels=" << channels.size() << " frames=" << channels[0].size()
            << " rate=" << decoded->file_rate << " native_frames=" << decoded->file_frames << '\n';
  if (args.size() == 3)
    if (auto s = write_interleaved(args[2], channels); !s) return failure(s.error());
  return 0;
}

int resample(std::span<char*> args) {
  if (args.size() != 5) return usage();
  auto count = parse_count(args[1]);
  auto from = parse_count(args[2]);
  auto to = parse_count(args[3]);
  // The three results are checked in order, so the first bad argument is the one reported.
  for (const auto* r : {&count, &from, &to})
    if (!*r) return failure(r->error());
  auto samples = read_floats(args[0]);
  if (!samples) return failure(samples.error());
  // The frame count rounds down, and a trailing partial frame is ignored: 7 floats in 2 channels
  // give 3 frames.
  const std::size_t n = samples->size() / *count;
  ChannelData channels(*count, std::vector<float>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < *count; ++c) channels[c][i] = (*samples)[i * *count + c];
  auto out = resample_channels(channels, *from, *to);
  if (!out) return failure(out.error());
  if (auto s = write_interleaved(args[4], *out); !s) return failure(s.error());
  std::cout << "channels=" << out->size() << " frames=" << (*out)[0].size() << '\n';
  return 0;
}

int clicks(std::span<char*> args) {
  if (args.size() != 1) return usage();
  const std::vector<float> track = click_track();
  if (auto s = write_take_wav(args[0], track); !s) return failure(s.error());
  std::cout << "frames=" << track.size() << '\n';
  return 0;
}

int measure(std::span<char*> args) {
  if (args.size() != 1) return usage();
  // Decoded without resampling, so the rate check below sees the file's own rate.
  auto native = decode_audio_native(args[0]);
  if (!native) return failure(native.error());
  // Only a mono recording at the engine rate is measured; anything else is refused rather than
  // converted.
  if (native->rate != kEngineRate || native->channels.size() != 1)
    return failure("Die Aufnahme muss Mono mit 48000 Hz sein.");
  auto latency = measure_click_offset(native->channels[0]);
  if (!latency) return failure(latency.error());
  std::cout << "latency_ms=" << *latency << '\n';
  return 0;
}

// Like `parse_count`, but for doubles. It also rejects infinities and NaN. Negative values pass
// through, so callers that need a sign check do it themselves.
Result<double> parse_number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return fail("Ungültige Zahl: " + std::string(text));
  return value;
}

// Headphones at 48 kHz and a microphone at `input_rate` drifting by `drift_ppm`, joined by a
// loopback of `latency_ms` that no timestamp shows.
SimulatedHostOptions loopback_studio(double latency_ms, std::uint32_t input_rate,
                                     double drift_ppm) {
  // The headphones keep the default stream spec. Only the microphone gets a rate, mono f32 and a
  // drift.
  SimulatedStreamSpec headphones;
  SimulatedStreamSpec microphone;
  microphone.config = {1, input_rate, SampleFormat::f32};
  microphone.drift_ppm = drift_ppm;
  SimulatedHostOptions options;
  // Device 0 has only an output and device 1 only an input; the two defaults below point at them.
  options.devices = {{"Kopfhörer", std::nullopt, headphones},
                     {"Mikrofon", microphone, std::nullopt}};
  options.default_output = 0;
  options.default_input = 1;
  // The simulated host takes the round trip in seconds, so 12.5 ms becomes 0.0125.
  options.round_trip_s = latency_ms / 1000.0;
  return options;
}

int simulate_calibrate(std::span<char*> args) {
  if (args.empty() || args.size() > 3) return usage();
  auto latency = parse_number(args[0]);
  if (!latency) return failure(latency.error());
  if (*latency < 0) return failure("Die Latenz darf nicht negativ sein.");
  // The optional arguments default to the engine rate and zero drift; each one given replaces its
  // default in order.
  Result<std::uint32_t> rate = kEngineRate;
  if (args.size() > 1) rate = parse_count(args[1]);
  if (!rate) return failure(rate.error());
  Result<double> drift = 0.0;
  if (args.size() > 2) drift = parse_number(args[2]);
  if (!drift) return failure(drift.error());

  RunInputs run;
  run.request.mode = "calibrate";
  run.host = std::make_shared<SimulatedHost>(loopback_studio(*latency, *rate, *drift));
  run.status = std::make_shared<Guarded<AudioStatus>>();
  run.stop = std::make_shared<std::atomic<bool>>(false);
  auto result = run_audio(run);
  if (!result) return failure(result.error());
  std::cout << "latency_ms=" << *result->latency_ms << '\n';
  return 0;
}

void print_list(std::string_view label, const std::vector<std::string>& names) {
  // Prints the label and each name in quotes on one line, e.g. `inputs: "A" "B"`.
  std::cout << label << ':';
  for (const auto& name : names) std::cout << " \"" << name << '"';
  std::cout << '\n';
}

int devices(std::span<char*> args) {
  if (!args.empty()) return usage();
  auto chosen = choose_audio_host();
  if (!chosen) return failure(chosen.error());
  auto listed = list_audio_devices(*chosen->host);
  if (!listed) return failure(listed.error());
  std::cout << "host=" << chosen->name << '\n';
  // An empty value means the host reported no default device.
  std::cout << "defaultInput=" << listed->default_input.value_or("") << '\n';
  std::cout << "defaultOutput=" << listed->default_output.value_or("") << '\n';
  print_list("inputs", listed->inputs);
  print_list("outputs", listed->outputs);
  return 0;
}

int calibrate(std::span<char*> args) {
  HostKind kind = HostKind::automatic;
  RunInputs run;
  run.request.mode = "calibrate";
  // Options come in pairs; an option without a value, or an unknown option or host, prints the
  // usage. A repeated option overrides the earlier one.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    const std::string_view option = args[i];
    const std::string value = args[i + 1];
    if (option == "--host" && value == "pulse")
      kind = HostKind::pulse;
    else if (option == "--host" && value == "portaudio")
      kind = HostKind::portaudio;
    else if (option == "--input")
      run.request.input = value;
    else if (option == "--output")
      run.request.output = value;
    else
      return usage();
  }
  auto chosen = choose_audio_host(kind);
  if (!chosen) return failure(chosen.error());
  run.host = chosen->host;
  run.status = std::make_shared<Guarded<AudioStatus>>();
  run.stop = std::make_shared<std::atomic<bool>>(false);
  // The engine's log goes to standard error, so standard output carries only the result line.
  run.log = [](const std::string& line) { std::cerr << line << '\n'; };
  auto result = run_audio(run);
  if (!result) return failure(result.error());
  // A run can succeed without producing a latency; that case is still reported as a failure.
  if (!result->latency_ms) return failure("Die Kalibrierung wurde nicht beendet.");
  std::cout << "latency_ms=" << *result->latency_ms << " host=" << chosen->name << '\n';
  return 0;
}

// A folder of its own for the run's source and takes, removed at the end.
class ScratchFolder {
 public:
  // `mkdtemp` replaces the six X's in place and creates the folder. If it fails, `path_` stays
  // empty, and the caller checks for that.
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lyrafold-check-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Removes the whole tree. Errors are ignored so the destructor never throws.
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted because two copies would both delete the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A line of two seconds every three seconds, from one second in to half a second before the end.
std::vector<Line> check_lines(double seconds) {
  // With 20 seconds the lines start at 1, 4, 7, 10, 13 and 16 s: 16 + 2 = 18 fits under 19.5, but
  // 19 + 2 does not. The shortest allowed run, 4 s, still gets the single line from 1 to 3 s.
  std::vector<Line> lines;
  // Each line gets its name, its start and end in milliseconds, and its 1-based number.
  for (double at = 1.0; at + 2.0 <= seconds - 0.5; at += 3.0)
    lines.push_back({"line-" + std::to_string(lines.size() + 1), at * 1000, (at + 2.0) * 1000,
                     static_cast<double>(lines.size() + 1)});
  return lines;
}

int record_check(std::span<char*> args) {
  HostKind kind = HostKind::automatic;
  double seconds = 20;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    const std::string_view option = args[i];
    const std::string_view value = args[i + 1];
    if (option == "--host" && value == "pulse") {
      kind = HostKind::pulse;
    } else if (option == "--host" && value == "portaudio") {
      kind = HostKind::portaudio;
    } else if (option == "--seconds") {
      auto parsed = parse_number(value);
      // Both an unparsable value and one outside 4 to 300 seconds give the same range message.
      if (!parsed || *parsed < 4 || *parsed > 300)
        return failure("Die Dauer muss zwischen 4 und 300 Sekunden liegen.");
      seconds = *parsed;
    } else {
      return usage();
    }
  }
  ScratchFolder scratch;
  if (scratch.path().empty()) return failure("Kein temporärer Ordner verfügbar.");
  // The test signal is one second longer than the recorded span `end_ms`.
  const auto song = testing_engine::test_signal(static_cast<std::size_t>((seconds + 1) * 48000));
  const auto source = scratch.path() / "song.wav";
  if (auto written = write_take_wav(source, song); !written) return failure(written.error());
  auto chosen = choose_audio_host(kind);
  if (!chosen) return failure(chosen.error());

  RunInputs run;
  run.request.mode = "record";
  run.request.start_ms = 0;
  run.request.end_ms = seconds * 1000;
  run.request.user_id = "00000000-0000-4000-8000-000000000001";
  run.request.session_id = "00000000-0000-4000-8000-000000000002";
  run.request.lines = check_lines(seconds);
  run.source = source;
  // Data and downloads sit inside the scratch folder, so they are removed together with it.
  run.folders = Folders{scratch.path() / "data", scratch.path() / "Downloads"};
  run.host = chosen->host;
  run.status = std::make_shared<Guarded<AudioStatus>>();
  run.stop = std::make_shared<std::atomic<bool>>(false);
  run.log = [](const std::string& line) { std::cerr << line << '\n'; };
  auto result = run_audio(run);
  // A refused run is reported on standard output with the "refused:" prefix and exit status 1,
  // unlike the other failures, which go to standard error.
  if (!result) {
    std::cout << "refused: " << result.error() << '\n';
    return 1;
  }
  double worst = 0;
  for (const Take& take : result->takes) {
    // Each take is read back from the audio directory by its id, at its native rate.
    auto decoded = decode_audio_native(*audio_directory(run.folders) / (take.id + ".wav"));
    if (!decoded) return failure(decoded.error());
    const auto& samples = decoded->channels[0];
    const double lag = testing_engine::best_lag(samples, song, take.song_start_sample, 4800,
                                                samples.size() - 9600, 48);
    // Early and late lags count alike; only the largest distance over all takes is kept.
    worst = std::max(worst, std::fabs(lag));
  }
  // A partly refused run still reports how many lines were kept and their worst lag before the
  // reason, and exits with status 1.
  if (!result->refused.empty()) {
    std::cout << "kept " << result->takes.size() << " of " << run.request.lines.size()
              << " lines, lag_samples=" << worst << '\n';
    std::cout << "refused: " << result->refused << '\n';
    return 1;
  }
  std::cout << "accepted lag_samples=" << worst << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a command name there is nothing to dispatch.
  if (argc < 2) return usage();
  // The decoder log is silenced before any command can decode a file.
  silence_decoder_log();
  const std::string_view command = argv[1];
  // `args` holds everything after the command name, so each command sees only its own arguments.
  const std::span<char*> args(argv + 2, static_cast<std::size_t>(argc - 2));
  if (command == "decode") return decode(args);
  if (command == "resample") return resample(args);
  if (command == "clicks") return clicks(args);
  if (command == "measure") return measure(args);
  if (command == "simulate-calibrate") return simulate_calibrate(args);
  if (command == "devices") return devices(args);
  if (command == "calibrate") return calibrate(args);
  if (command == "record-check") return record_check(args);
  // `score` parses its own arguments and prints its own JSON result.
  if (command == "score") return score_command(args);
  return usage();
}
