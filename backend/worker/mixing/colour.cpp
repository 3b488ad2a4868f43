#include "mixing/colour.h"

#include <algorithm>
#include <optional>
#include <span>

#include "mixing/biquad.h"
#include "mixing/chorus.h"
#include "mixing/compressor.h"
#include "mixing/reverb.h"

namespace lyrafold::mixing {
namespace {

constexpr std::size_t kBlock = 16384;  // long enough for the room to use two cores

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
  std::vector<float> room_in, wet_l, wet_r;
  for (std::size_t at = 0; at < out[1].size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, out[1].size() - at);
    const std::span<float> l(out[0].data() + at, n), r(out[1].data() + at, n);
    std::copy(r.begin(), r.end(), l.begin());  // the dry voices on both sides
    if (chorus) {
      for (std::size_t i = 0; i < n; ++i) {
        float cl, cr;
        chorus->process(r[i], cl, cr);
        l[i] += rx.chorus_level * cl;
        r[i] += rx.chorus_level * cr;
      }
    }
    if (room) {
      // The room hears the chorus too, as a choir in a hall would sound.
      room_in.resize(n);
      wet_l.resize(n);
      wet_r.resize(n);
      for (std::size_t i = 0; i < n; ++i) room_in[i] = 0.5f * (l[i] + r[i]);
      room->process(room_in, wet_l, wet_r);
      for (std::size_t i = 0; i < n; ++i) {
        l[i] += rx.room_level * wet_l[i];
        r[i] += rx.room_level * wet_r[i];
      }
    }
  }
  return out;
}

}  // namespace lyrafold::mixing
