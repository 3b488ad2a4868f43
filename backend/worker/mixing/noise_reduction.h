#pragma once
// Gentle spectral noise reduction: the noise spectrum comes from the take's quietest moments,
// and no frequency is ever pulled down by more than 12 dB.

#include <memory>
#include <vector>

namespace lyrafold::mixing {

class NoiseReducer {
 public:
  NoiseReducer();
  ~NoiseReducer();
  NoiseReducer(const NoiseReducer&) = delete;
  NoiseReducer& operator=(const NoiseReducer&) = delete;

  // Leaves takes alone that are too short to learn from or have no quiet part to learn from.
  void process(std::vector<float>& samples);

 private:
  struct Fft;
  std::unique_ptr<Fft> fft_;
};

}  // namespace lyrafold::mixing
