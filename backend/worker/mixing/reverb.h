#pragma once
// A stereo room: parallel damped comb filters into series all-passes per side (the Schroeder /
// Moorer design), the two sides detuned against each other for width.

#include <span>
#include <vector>

namespace lyrafold::mixing {

struct RoomSettings {
  double size = 0.5;     // 0…1: the combs' feedback, i.e. the decay time
  double damping = 0.5;  // 0…1: how fast the highs die away
  double pre_delay_ms = 0;
};

class Reverb {
 public:
  Reverb(const RoomSettings& settings, double rate);
  // The wet signal only, for a block of mono input; `left` and `right` as long as `in`. The same
  // samples whatever the block lengths; blocks of a few thousand samples use two cores.
  void process(std::span<const float> in, std::span<float> left, std::span<float> right);

 private:
  struct Comb {
    std::vector<float> buffer;
    std::size_t at = 0;
    float store = 0;
    // Adds its output for `in` to `out`.
    void process(std::span<const float> in, std::span<float> out, float feedback, float damp);
  };
  struct AllPass {
    std::vector<float> buffer;
    std::size_t at = 0;
    void process(std::span<float> samples);
  };
  std::vector<Comb> left_combs_, right_combs_;
  std::vector<AllPass> left_passes_, right_passes_;
  std::vector<float> pre_delay_;
  std::size_t pre_at_ = 0;
  std::vector<float> delayed_;  // one block of pre-delayed input
  float feedback_, damp_;
};

}  // namespace lyrafold::mixing
