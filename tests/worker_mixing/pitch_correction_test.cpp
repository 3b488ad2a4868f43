#include "mixing/pitch_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mix_fixtures.h"
#include "mixing/pitch_track.h"
#include "mixing/voice_chain.h"

namespace lyrafold::mixing {
namespace {

using testing::voice_note;

constexpr std::int64_t kTakeStart = 48000;  // the take begins one second into the song
constexpr double kDetune = 30;              // cents sharp
constexpr double kNoteSeconds = 0.8, kGapSeconds = 0.15;
const std::vector<double> kMelody = {220.0, 261.63, 196.0};

struct SungTake {
  std::vector<float> samples;
  std::vector<std::size_t> note_starts;
};

SungTake sing_sharp() {
  SungTake t;
  t.samples.assign(std::size_t(0.2 * kEngineRate), 0.0f);
  for (double f : kMelody) {
    t.note_starts.push_back(t.samples.size());
    const auto note = voice_note(f * std::pow(2.0, kDetune / 1200), kNoteSeconds, 0.3);
    t.samples.insert(t.samples.end(), note.begin(), note.end());
    t.samples.resize(t.samples.size() + std::size_t(kGapSeconds * kEngineRate), 0.0f);
  }
  return t;
}

ReferencePitch reference_for(const SungTake& take) {
  ReferencePitch ref;
  ref.hop_ms = 10;
  ref.f0_hz.assign(std::size_t((kTakeStart + take.samples.size()) / 480 + 10), 0.0f);
  for (std::size_t n = 0; n < kMelody.size(); ++n) {
    const std::size_t from = std::size_t(kTakeStart) + take.note_starts[n];
    const std::size_t to = from + std::size_t(kNoteSeconds * kEngineRate);
    for (std::size_t i = from / 480; i < to / 480; ++i) ref.f0_hz[i] = float(kMelody[n]);
  }
  return ref;
}

// Independent of the detector under test: autocorrelation over the middle of the note, the
// best lag near the expected period refined by a parabola. Cents relative to `expected_hz`.
double measured_cents(const std::vector<float>& x, std::size_t note_start, double expected_hz) {
  const std::size_t from = note_start + std::size_t(0.2 * kEngineRate);
  const std::size_t len = std::size_t(0.4 * kEngineRate);
  const double period = kEngineRate / expected_hz;
  auto corr = [&](std::size_t lag) {
    double s = 0;
    for (std::size_t i = 0; i < len; ++i) s += double(x[from + i]) * x[from + i + lag];
    return s;
  };
  const auto lo = std::size_t(period * 0.94), hi = std::size_t(period * 1.06) + 1;
  std::size_t best = lo;
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    if (corr(lag) > corr(best)) best = lag;
  }
  const double a = corr(best - 1), b = corr(best), c = corr(best + 1);
  const double lag = double(best) + 0.5 * (a - c) / (a - 2 * b + c);
  return 1200 * std::log2(period / lag);
}

// Where the note's energy lies in time, in samples.
double energy_centre(const std::vector<float>& x, std::size_t note_start) {
  double sum = 0, weighted = 0;
  const std::size_t from = note_start - std::size_t(0.05 * kEngineRate);
  const std::size_t to = note_start + std::size_t((kNoteSeconds + 0.05) * kEngineRate);
  for (std::size_t i = from; i < to; ++i) {
    sum += double(x[i]) * x[i];
    weighted += double(i) * x[i] * x[i];
  }
  return weighted / sum;
}

TEST(PitchCorrection, MovesEachNoteByStrengthTowardsTheReference) {
  const SungTake sung = sing_sharp();
  const ReferencePitch ref = reference_for(sung);
  struct Case {
    bool on;
    double strength;
    double expected_cents;  // left above the reference
    double tolerance;
  };
  const Case cases[] = {{true, 1.0, 0, 5}, {true, 0.5, 15, 4}, {false, 1.0, 30, 2}};
  for (const auto& c : cases) {
    const MixParams params{.pitch_correction = c.on, .strength = c.strength};
    VoiceChain chain(params, ref);
    std::vector<float> take = sung.samples;
    chain.process(take, kTakeStart);
    for (std::size_t n = 0; n < kMelody.size(); ++n) {
      const double before = measured_cents(sung.samples, sung.note_starts[n], kMelody[n]);
      ASSERT_NEAR(before, kDetune, 1) << "the fixture itself";
      EXPECT_NEAR(measured_cents(take, sung.note_starts[n], kMelody[n]), c.expected_cents,
                  c.tolerance)
          << "note " << n << " strength " << c.strength << (c.on ? "" : " off");
    }
  }
}

TEST(PitchCorrection, LeavesEveryNoteWhereItWas) {
  const SungTake sung = sing_sharp();
  std::vector<float> take = sung.samples;
  PitchCorrector().process(take, kTakeStart, reference_for(sung), 1.0);
  ASSERT_EQ(take.size(), sung.samples.size());
  for (std::size_t n = 0; n < kMelody.size(); ++n) {
    ASSERT_NEAR(measured_cents(take, sung.note_starts[n], kMelody[n]), 0, 5) << "corrected";
    // Within a millisecond; a start delay left in would move it by thousands of samples.
    EXPECT_NEAR(energy_centre(take, sung.note_starts[n]),
                energy_centre(sung.samples, sung.note_starts[n]), 48)
        << "note " << n;
  }
}

// Takes are corrected on several threads in whatever order; each must come out the same as on
// a corrector of its own. Every note here moves by the same amount, the case that once carried
// state from one note into the next.
TEST(PitchCorrection, ATakeComesOutTheSameWhateverCameBefore) {
  const SungTake sung = sing_sharp();
  const ReferencePitch ref = reference_for(sung);
  PitchCorrector corrector;
  std::vector<float> first = sung.samples, again = sung.samples;
  corrector.process(first, kTakeStart, ref, 1.0);
  corrector.process(again, kTakeStart, ref, 1.0);
  EXPECT_EQ(first, again);
}

TEST(PitchCorrection, FoldsOctavesAndLeavesOtherMelodiesAlone) {
  EXPECT_NEAR(correction_cents(1230, 0), -30, 1e-9);  // an octave up and 30 cents sharp
  EXPECT_NEAR(correction_cents(-1190, 0), -10, 1e-9);
  EXPECT_NEAR(correction_cents(0, 700), -500, 1e-9);  // nearer a fourth below than a fifth up

  // A note a major third from the reference is another melody: nothing happens to it.
  SungTake sung = sing_sharp();
  ReferencePitch ref = reference_for(sung);
  for (float& f : ref.f0_hz) f = f > 0 ? float(f * std::pow(2.0, 400.0 / 1200)) : 0.0f;
  std::vector<float> take = sung.samples;
  PitchCorrector().process(take, kTakeStart, ref, 1.0);
  EXPECT_EQ(take, sung.samples);
}

}  // namespace
}  // namespace lyrafold::mixing
