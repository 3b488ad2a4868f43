#include "worker/pitch_tracker.h"

#include <algorithm>
#include <cmath>

#include "audio_codec/channel_data.h"
#include "audio_codec/resample.h"
#include "worker/aubio_handles.h"

namespace lyrafold::worker {

namespace {

constexpr std::uint32_t kPitchRate = 16000;
constexpr uint_t kHop = kPitchRate / 1000 * kPitchHopMs;
constexpr uint_t kWindow = 1024;  // 64 ms: two periods of 31 Hz, room for the lowest voices

}  // namespace

Result<std::vector<float>> track_pitch(std::vector<float> voice, PitchSettings settings) {
  const std::size_t length = voice.size();
  ChannelData channels(1);
  channels[0] = std::move(voice);  // an initializer list would copy
  auto low = resample_channels(channels, kEngineRate, kPitchRate);
  channels.clear();
  if (!low) return std::move(low).take_error();
  const std::vector<float>& samples = (*low)[0];

  PitchPtr pitch(new_aubio_pitch("yinfast", kWindow, kHop, kPitchRate));
  FvecPtr in(new_fvec(kHop)), out(new_fvec(1));
  if (!pitch || !in || !out) return fail("Die Tonhöhenerkennung ließ sich nicht starten.");
  aubio_pitch_set_unit(pitch.get(), "Hz");
  aubio_pitch_set_silence(pitch.get(), settings.silence_db);

  // aubio reports each hop's pitch for the window that ends with it, so the window centre lags
  // the hop by half a window minus half a hop; feeding that much ahead re-centres the values.
  const std::size_t lead = (kWindow - kHop) / 2;
  const std::size_t hops = (length + kEngineRate / 100 - 1) / (kEngineRate / 100);
  std::vector<float> f0;
  f0.reserve(hops);
  for (std::size_t h = 0; f0.size() < hops; ++h) {
    for (uint_t i = 0; i < kHop; ++i) {
      const std::size_t at = h * kHop + i;
      in->data[i] = at < samples.size() ? samples[at] : 0.0f;
    }
    aubio_pitch_do(pitch.get(), in.get(), out.get());
    if ((h + 1) * kHop <= lead) continue;
    const float hz = out->data[0];
    const bool voiced = aubio_pitch_get_confidence(pitch.get()) >= settings.confidence &&
                        hz >= settings.min_hz && hz <= settings.max_hz;
    f0.push_back(voiced ? std::round(hz * 10.0f) / 10.0f : 0.0f);
  }
  return f0;
}

}  // namespace lyrafold::worker
