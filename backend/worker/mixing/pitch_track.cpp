#include "mixing/pitch_track.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lyrafold::mixing {
namespace {

constexpr uint_t kWindow = 2048;
constexpr float kMinConfidence = 0.7f;
constexpr float kLowestHz = 65, kHighestHz = 1200;
constexpr double kNoteSpreadCents = 50;  // a frame further from the note's median starts a new one
constexpr std::size_t kMinNoteFrames = 12;  // ≈ 64 ms
constexpr std::size_t kMaxGapFrames = 2;    // short dropouts inside a note

struct PitchDeleter {
  void operator()(aubio_pitch_t* p) const { del_aubio_pitch(p); }
};
struct VecDeleter {
  void operator()(fvec_t* v) const { del_fvec(v); }
};

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

double hz_to_cents(double hz) { return 1200 * std::log2(hz / 440.0); }

std::vector<float> track_pitch(std::span<const float> samples, double rate) {
  std::unique_ptr<aubio_pitch_t, PitchDeleter> pitch(
      new_aubio_pitch("yinfast", kWindow, kPitchHop, static_cast<uint_t>(rate)));
  std::unique_ptr<fvec_t, VecDeleter> in(new_fvec(kPitchHop)), out(new_fvec(1));
  aubio_pitch_set_unit(pitch.get(), "Hz");
  aubio_pitch_set_silence(pitch.get(), -50);

  // aubio answers for the window that ends with the hop just fed, so the answer for moment
  // i × hop arrives half a window later; feed that much beyond the end.
  const std::size_t lag = kWindow / 2 / kPitchHop;
  const std::size_t frames = (samples.size() + kPitchHop - 1) / kPitchHop;
  std::vector<float> hz;
  hz.reserve(frames);
  for (std::size_t f = 0; f < frames + lag; ++f) {
    for (std::size_t i = 0; i < kPitchHop; ++i) {
      const std::size_t at = f * kPitchHop + i;
      in->data[i] = at < samples.size() ? samples[at] : 0.0f;
    }
    aubio_pitch_do(pitch.get(), in.get(), out.get());
    if (f + 1 < lag) continue;
    const float value = out->data[0];
    const bool voiced = aubio_pitch_get_confidence(pitch.get()) >= kMinConfidence &&
                        value >= kLowestHz && value <= kHighestHz;
    if (hz.size() < frames) hz.push_back(voiced ? value : 0.0f);
  }
  return hz;
}

std::vector<Note> find_notes(std::span<const float> pitch_hz, std::size_t total_samples) {
  std::vector<Note> notes;
  std::vector<double> cents;  // voiced frames of the note being built
  std::size_t first = 0, last = 0, gap = 0;
  auto close = [&] {
    if (cents.size() >= kMinNoteFrames) {
      const std::size_t begin = first * kPitchHop;
      const std::size_t end = std::min(total_samples, (last + 1) * kPitchHop);
      if (begin < end) notes.push_back({begin, end, median(cents)});
    }
    cents.clear();
  };
  for (std::size_t f = 0; f < pitch_hz.size(); ++f) {
    if (pitch_hz[f] <= 0) {
      if (!cents.empty() && ++gap > kMaxGapFrames) close();
      continue;
    }
    const double c = hz_to_cents(pitch_hz[f]);
    // The median of the last few frames follows a glide without jumping on one bad frame.
    if (!cents.empty()) {
      const std::size_t recent = std::min<std::size_t>(cents.size(), 8);
      const double centre = median({cents.end() - std::ptrdiff_t(recent), cents.end()});
      if (std::abs(c - centre) > kNoteSpreadCents) close();
    }
    if (cents.empty()) first = f;
    cents.push_back(c);
    last = f;
    gap = 0;
  }
  close();
  return notes;
}

}  // namespace lyrafold::mixing
