#include "mixing/colour.h"

#include <optional>

#include "mixing/biquad.h"
#include "mixing/chorus.h"
#include "mixing/compressor.h"
#include "mixing/reverb.h"

namespace lyrafold::mixing {
namespace {

struct Recipe {
  CompressorSettings dynamics;
  std::vector<Biquad> tone = {};
  std::optional<RoomSettings> room = std::nullopt;
  float room_level = 0;
  bool chorus = false;
  float chorus_level = 0;
};

Recipe recipe(Preset preset) {
  constexpr double r = kEngineRate;
  // Light dynamics everywhere: a gentle ratio on the louder phrases only.
  const CompressorSettings light{
      .threshold_db = -18, .ratio = 1.6, .knee_db = 8, .attack_ms = 15, .release_ms = 200};
  switch (preset) {
    case Preset::clean:
      return {.dynamics = light};
    case Preset::warm:
      return {.dynamics = light,
              .tone = {Biquad::low_shelf(r, 220, 3.0), Biquad::high_shelf(r, 7000, -2.5)},
              .room = RoomSettings{.size = 0.35, .damping = 0.6, .pre_delay_ms = 8},
              .room_level = 0.18f};
    case Preset::party:
      return {.dynamics = light,
              .tone = {Biquad::peak(r, 3000, 0.8, 2.0)},
              .room = RoomSettings{.size = 0.88, .damping = 0.3, .pre_delay_ms = 35},
              .room_level = 0.32f,
              .chorus = true,
              .chorus_level = 0.45f};
  }
  return {.dynamics = light};
}

}  // namespace

ChannelData apply_colour(std::vector<float>&& voices, Preset preset) {
  Recipe rx = recipe(preset);
  compress(voices, rx.dynamics, kEngineRate);
  for (auto& band : rx.tone) band.process(voices);

  ChannelData out(2);
  out[0].resize(voices.size());
  out[1] = std::move(voices);  // the right side is written over the dry voices as it goes
  std::optional<Reverb> room;
  if (rx.room) room.emplace(*rx.room, kEngineRate);
  std::optional<Chorus> chorus;
  if (rx.chorus) chorus.emplace(kEngineRate);
  for (std::size_t i = 0; i < out[1].size(); ++i) {
    const float dry = out[1][i];
    float l = dry, r = dry;
    if (chorus) {
      float cl, cr;
      chorus->process(dry, cl, cr);
      l += rx.chorus_level * cl;
      r += rx.chorus_level * cr;
    }
    if (room) {
      float wl, wr;
      // The room hears the chorus too, as a choir in a hall would sound.
      room->process(0.5f * (l + r), wl, wr);
      l += rx.room_level * wl;
      r += rx.room_level * wr;
    }
    out[0][i] = l;
    out[1][i] = r;
  }
  return out;
}

}  // namespace lyrafold::mixing
