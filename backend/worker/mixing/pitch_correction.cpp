#include "mixing/pitch_correction.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "audio_codec/channel_data.h"
#include "mixing/pitch_ratio.h"
#include "mixing/pitch_track.h"

namespace lyrafold::mixing {
namespace {

using RubberBand::RubberBandStretcher;

// A note further than this from the reference is a different line of melody (a harmony, an
// ad-lib), not a note sung out of tune: it stays as it is.
constexpr double kMaxCorrectionCents = 250;
constexpr std::size_t kContext = kEngineRate / 10;  // shifted around the note, then dropped
constexpr std::size_t kFade = kEngineRate / 50;     // 20 ms blends at both ends of a note
constexpr std::size_t kChunk = 4096;

// The reference pitch over song samples [from, to), in cents; none when less than half of it
// is voiced.
std::optional<double> reference_cents(const ReferencePitch& ref, std::int64_t from,
                                      std::int64_t to) {
  if (ref.f0_hz.empty() || ref.hop_ms <= 0) return std::nullopt;
  const double per_hop = ref.hop_ms * kEngineRate / 1000.0;
  const auto first = static_cast<std::int64_t>(std::floor(double(from) / per_hop));
  const auto last = static_cast<std::int64_t>(std::ceil(double(to) / per_hop));
  std::vector<double> cents;
  std::int64_t count = 0;
  for (std::int64_t i = std::max<std::int64_t>(first, 0); i < last; ++i, ++count) {
    if (i >= std::int64_t(ref.f0_hz.size())) continue;
    const float f = ref.f0_hz[std::size_t(i)];
    if (f > 0) cents.push_back(hz_to_cents(f));
  }
  count = std::max<std::int64_t>(count, last - first);
  if (cents.empty() || std::int64_t(cents.size()) * 2 < count) return std::nullopt;
  std::nth_element(cents.begin(), cents.begin() + std::ptrdiff_t(cents.size() / 2), cents.end());
  return cents[cents.size() / 2];
}

void drain(RubberBandStretcher& stretcher, std::vector<float>& out) {
  for (int avail = stretcher.available(); avail > 0; avail = stretcher.available()) {
    const std::size_t start = out.size();
    out.resize(start + std::size_t(avail));
    float* into = out.data() + start;
    out.resize(start + stretcher.retrieve(&into, std::size_t(avail)));
  }
}

// The same number of samples, each at its own moment, `cents` higher. A stretcher of its own
// for every note: one that is reset keeps some state when the next note has the same scale, so
// a note would sound different after another note than after nothing; making one costs about
// a millisecond.
std::vector<float> shifted(std::span<const float> in, double cents) {
  RubberBandStretcher stretcher{kEngineRate, 1,
                                RubberBandStretcher::OptionProcessOffline |
                                    RubberBandStretcher::OptionEngineFiner |
                                    RubberBandStretcher::OptionFormantPreserved |
                                    RubberBandStretcher::OptionPitchHighQuality};
  stretcher.setTimeRatio(1.0);
  stretcher.setPitchScale(pitch_scale_fraction(cents).value());
  stretcher.setExpectedInputDuration(in.size());
  std::vector<float> out;
  out.reserve(in.size() + kChunk);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t at = 0; at < in.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, in.size() - at);
      const float* block = in.data() + at;
      const bool final = at + n == in.size();
      if (pass == 0) {
        stretcher.study(&block, n, final);
      } else {
        stretcher.process(&block, n, final);
        drain(stretcher, out);
      }
    }
  }
  drain(stretcher, out);
  out.resize(in.size(), 0.0f);
  return out;
}

}  // namespace

double correction_cents(double sung_cents, double reference_cents) {
  double d = std::fmod(reference_cents - sung_cents, 1200.0);
  if (d >= 600) d -= 1200;
  if (d < -600) d += 1200;
  return d;
}

void PitchCorrector::process(std::vector<float>& take, std::int64_t start_sample,
                             const ReferencePitch& reference, double strength) {
  if (strength <= 0 || take.empty() || reference.f0_hz.empty()) return;
  const auto notes = find_notes(track_pitch(take, kEngineRate), take.size());
  for (const Note& note : notes) {
    const auto ref = reference_cents(reference, start_sample + std::int64_t(note.begin),
                                     start_sample + std::int64_t(note.end));
    if (!ref) continue;
    const double full = correction_cents(note.cents, *ref);
    if (std::abs(full) > kMaxCorrectionCents) continue;
    const double cents = strength * full;
    if (std::abs(cents) < 0.5) continue;

    const std::size_t from = note.begin > kContext ? note.begin - kContext : 0;
    const std::size_t to = std::min(take.size(), note.end + kContext);
    const auto moved = shifted(std::span<const float>(take).subspan(from, to - from), cents);
    // Fully shifted inside the note, blended linearly over the 20 ms around each edge.
    const std::size_t lo = note.begin > kFade ? note.begin - kFade : 0;
    const std::size_t hi = std::min(take.size(), note.end + kFade);
    for (std::size_t i = lo; i < hi; ++i) {
      double w = 1;
      if (i < note.begin) w = 1 - double(note.begin - i) / kFade;
      if (i >= note.end) w = 1 - double(i - note.end + 1) / kFade;
      take[i] = static_cast<float>((1 - w) * take[i] + w * moved[i - from]);
    }
  }
}

}  // namespace lyrafold::mixing
