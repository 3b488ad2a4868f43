#pragma once
// A stereo room: parallel damped comb filters into series all-passes per side (the Schroeder /
// Moorer design), the two sides detuned against each other for width.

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
  // The wet signal only, for one mono input sample.
  void process(float in, float& left, float& right);

 private:
  struct Comb {
    std::vector<float> buffer;
    std::size_t at = 0;
    float store = 0;
    float process(float in, float feedback, float damp);
  };
  struct AllPass {
    std::vector<float> buffer;
    std::size_t at = 0;
    float process(float in);
  };
  std::vector<Comb> left_combs_, right_combs_;
  std::vector<AllPass> left_passes_, right_passes_;
  std::vector<float> pre_delay_;
  std::size_t pre_at_ = 0;
  float feedback_, damp_;
};

}  // namespace lyrafold::mixing
