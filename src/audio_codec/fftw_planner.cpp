/*
 * Enables FFTW's planner lock for both precisions exactly once, however many threads call in.
 */
#include "audio_codec/fftw_planner.h"

#include <fftw3.h>

#include <mutex>

namespace lyrafold {

void make_fftw_planner_thread_safe() {
  static std::once_flag once;
  std::call_once(once, [] {
    fftw_make_planner_thread_safe();
    fftwf_make_planner_thread_safe();
  });
}

}  // namespace lyrafold
