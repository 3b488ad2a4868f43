/*
 * Grows a float vector's capacity and, on Linux, advises huge pages for the 2 MiB-aligned part of
 * its unwritten tail.
 */
#include "support/sample_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lyrafold {

void reserve_samples(std::vector<float>& samples, std::size_t count) {
  // No reallocation means no fresh memory to advise.
  if (count <= samples.capacity()) return;
  samples.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(samples.data() + samples.size());
  const auto end = reinterpret_cast<std::uintptr_t>(samples.data() + samples.capacity());
  // Rounds begin up and end down to 2 MiB; a tail inside one block gets no advice.
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = end & ~(huge - 1);
  // Only a hint: where the kernel declines, the pages are ordinary ones.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace lyrafold
