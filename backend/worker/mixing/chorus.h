#pragma once
// Two slowly wandering short delays, one per side, that thicken a voice into a small choir.

#include <cstdint>
#include <vector>

namespace lyrafold::mixing {

class Chorus {
 public:
  explicit Chorus(double rate);
  // The delayed voices only, for one mono input sample.
  void process(float in, float& left, float& right);

 private:
  float tap(double delay_samples) const;
  std::vector<float> line_;
  std::size_t at_ = 0;
  double rate_;
  std::uint64_t samples_ = 0;
  double delay_[2] = {0, 0};  // samples, refreshed every few samples
};

}  // namespace lyrafold::mixing
