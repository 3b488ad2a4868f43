/*
 * Turns an uploaded original into stems, a waveform and a first chart, stage by stage. Tempo and
 * key come from the full mix before its channels are moved into the separator. The vocal stem, or
 * the whole instrumental mix for a mono song, then feeds voice activity and pitch tracking, and
 * the chart combines lines, pitch and figures. The progress callback is asked at each stage's
 * start and end, and a false answer stops the work with kStoppedText.
 */
#include "worker/song_pipeline.h"

#include <algorithm>

#include "worker/chart_builder.h"
#include "worker/musical_key.h"
#include "worker/pitch_tracker.h"
#include "worker/song_audio.h"
#include "worker/stem_wav.h"
#include "worker/tempo.h"
#include "worker/vocal_lines.h"
#include "worker/waveform.h"

namespace lyrafold::worker {

namespace {

std::vector<float> mono_downmix(const ChannelData& channels) {
  std::vector<float> mono(channels[0]);
  if (channels.size() == 2)
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (mono[i] + channels[1][i]);
  return mono;
}

struct TempoAndKey {
  double bpm;
  std::string key;
};

TempoAndKey tempo_and_key(const ChannelData& mix) {
  const std::vector<float> mono = mono_downmix(mix);
  return {estimate_bpm(mono), song_key_name(mono)};
}

// Unvoiced where the voice is silent: leakage of the instrumental must not become melody.
void silence_inactive(std::vector<float>& f0, const std::vector<bool>& active) {
  for (std::size_t i = 0; i < f0.size(); ++i)
    if (i >= active.size() || !active[i]) f0[i] = 0.0f;
}

Error stopped() { return fail(std::string(kStoppedText)); }

}  // namespace

Result<ProcessedSong> process_song(const std::filesystem::path& original, const SongFacts& facts,
                                   const std::filesystem::path& out_dir,
                                   const StemSeparator& separator, const StageProgress& progress) {
  if (!progress(Stage::decode, 0.0)) return stopped();
  auto song = load_song_audio(original);
  if (!song) return std::move(song).take_error();
  ProcessedSong out;
  out.duration_ms = song->duration_ms;
  if (!progress(Stage::decode, 1.0)) return stopped();

  if (!progress(Stage::tempo_key, 0.0)) return stopped();
  const TempoAndKey figures = tempo_and_key(song->channels);
  if (!progress(Stage::tempo_key, 1.0)) return stopped();

  if (!progress(Stage::separate, 0.0)) return stopped();
  auto stems = separator.separate(std::move(song->channels),
                                  [&](double f) { progress(Stage::separate, std::min(f, 0.99)); });
  if (!stems) return std::move(stems).take_error();
  if (!progress(Stage::separate, 1.0)) return stopped();

  if (!progress(Stage::waveform, 0.0)) return stopped();
  out.instrumental = out_dir / "instrumental.wav";
  if (auto written = write_stem_wav(out.instrumental, stems->instrumental); !written)
    return std::move(written).take_error();
  out.waveform = waveform_json(stems->instrumental);
  std::vector<float> voice;
  if (stems->vocals.empty()) {
    voice = mono_downmix(stems->instrumental);  // mono song: the mix is all the voice we have
  } else {
    out.vocals = out_dir / "vocals.wav";
    if (auto written = write_stem_wav(*out.vocals, stems->vocals); !written)
      return std::move(written).take_error();
    // Only the first vocal channel is tracked.
    voice = std::move(stems->vocals[0]);
  }
  stems->instrumental.clear();
  // The instrumental is released before pitch tracking; its WAV file and waveform text already
  // hold what is needed.
  stems->instrumental.shrink_to_fit();
  if (!progress(Stage::waveform, 1.0)) return stopped();

  if (!progress(Stage::pitch, 0.0)) return stopped();
  // Activity must be computed before voice is moved into track_pitch, which reuses its memory.
  const std::vector<bool> active = vocal_activity(voice);
  auto f0 = track_pitch(std::move(voice));
  if (!f0) return std::move(f0).take_error();
  silence_inactive(*f0, active);
  if (!progress(Stage::pitch, 1.0)) return stopped();

  if (!progress(Stage::chart, 0.0)) return stopped();
  out.chart = build_chart({.title = facts.title,
                           .artist = facts.artist,
                           .duration_ms = out.duration_ms,
                           .key = figures.key,
                           .bpm = figures.bpm,
                           .lines = lines_from_activity(active, out.duration_ms),
                           .hop_ms = kPitchHopMs,
                           .f0_hz = std::move(*f0)});
  if (!progress(Stage::chart, 1.0)) return stopped();
  return out;
}

}  // namespace lyrafold::worker
