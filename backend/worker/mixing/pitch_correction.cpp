#include "mixing/pitch_correction.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "audio_codec/channel_data.h"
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

}  // namespace

double correction_cents(double sung_cents, double reference_cents) {
  double d = std::fmod(reference_cents - sung_cents, 1200.0);
  if (d >= 600) d -= 1200;
  if (d < -600) d += 1200;
  return d;
}

struct PitchCorrector::Shifter {
  RubberBandStretcher stretcher{kEngineRate, 1,
                                RubberBandStretcher::OptionProcessOffline |
                                    RubberBandStretcher::OptionEngineFiner |
                                    RubberBandStretcher::OptionFormantPreserved |
                                    RubberBandStretcher::OptionPitchHighQuality};

  // The same number of samples, each at its own moment, `cents` higher.
  std::vector<float> shift(std::span<const float> in, double cents) {
    stretcher.reset();
    out_.clear();
    stretcher.setTimeRatio(1.0);
    stretcher.setPitchScale(std::pow(2.0, cents / 1200));
    stretcher.setExpectedInputDuration(in.size());
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t at = 0; at < in.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, in.size() - at);
        const float* block = in.data() + at;
        const bool final = at + n == in.size();
        if (pass == 0) {
          stretcher.study(&block, n, final);
        } else {
          stretcher.process(&block, n, final);
          drain();
        }
      }
    }
    drain();
    out_.resize(in.size(), 0.0f);
    return std::move(out_);
  }

 private:
  void drain() {
    for (int avail = stretcher.available(); avail > 0; avail = stretcher.available()) {
      const std::size_t start = out_.size();
      out_.resize(start + std::size_t(avail));
      float* into = out_.data() + start;
      out_.resize(start + stretcher.retrieve(&into, std::size_t(avail)));
    }
  }
  std::vector<float> out_;
};

PitchCorrector::PitchCorrector() : shifter_(std::make_unique<Shifter>()) {}
PitchCorrector::~PitchCorrector() = default;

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
    const auto shifted =
        shifter_->shift(std::span<const float>(take).subspan(from, to - from), cents);
    // Fully shifted inside the note, blended linearly over the 20 ms around each edge.
    const std::size_t lo = note.begin > kFade ? note.begin - kFade : 0;
    const std::size_t hi = std::min(take.size(), note.end + kFade);
    for (std::size_t i = lo; i < hi; ++i) {
      double w = 1;
      if (i < note.begin) w = 1 - double(note.begin - i) / kFade;
      if (i >= note.end) w = 1 - double(i - note.end + 1) / kFade;
      take[i] = static_cast<float>((1 - w) * take[i] + w * shifted[i - from]);
    }
  }
}

}  // namespace lyrafold::mixing
