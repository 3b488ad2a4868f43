#pragma once
// Reserving large sample arrays. Minutes of audio are hundreds of megabytes; on Linux the
// reserved range is marked for transparent huge pages before anything touches it, which cuts the
// page faults of filling it by a factor of 512 (most of the time of decoding a song otherwise).

#include <cstddef>
#include <vector>

namespace lyrafold {

void reserve_samples(std::vector<float>& samples, std::size_t count);

}  // namespace lyrafold
