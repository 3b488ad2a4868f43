/*
 * Lets unique_ptr free aubio vectors, pitch detectors and tempo detectors through one deleter type
 * whose overloads call the matching aubio del_ function.
 */
#pragma once
// aubio objects owned by unique_ptr.

#include <aubio/aubio.h>

#include <memory>

namespace lyrafold::worker {

struct AubioDelete {
  void operator()(fvec_t* v) const { del_fvec(v); }
  void operator()(aubio_pitch_t* p) const { del_aubio_pitch(p); }
  void operator()(aubio_tempo_t* t) const { del_aubio_tempo(t); }
};

using FvecPtr = std::unique_ptr<fvec_t, AubioDelete>;
using PitchPtr = std::unique_ptr<aubio_pitch_t, AubioDelete>;
using TempoPtr = std::unique_ptr<aubio_tempo_t, AubioDelete>;

}  // namespace lyrafold::worker
