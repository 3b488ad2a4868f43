/*
 * Biquad holds five normalized coefficients and two state values. It can only be made through the
 * static shapes. Its state carries across `process` calls, so one filter serves one continuous
 * stream, with `reset` between streams.
 */
#pragma once
// Second-order filter sections (the audio EQ cookbook shapes), run in place.

#include <span>

namespace lyrafold::mixing {

class Biquad {
 public:
  static Biquad high_pass(double rate, double freq, double q);
  static Biquad low_shelf(double rate, double freq, double gain_db);
  static Biquad high_shelf(double rate, double freq, double gain_db);
  static Biquad peak(double rate, double freq, double q, double gain_db);

  // Transposed direct form II: the output is b0·x plus the stored state, then both states advance
  // from x and y.
  float process(float x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
  }
  void process(std::span<float> samples) {
    for (float& s : samples) s = process(s);
  }
  void reset() { z1_ = z2_ = 0; }

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_, b1_, b2_, a1_, a2_;
  double z1_ = 0, z2_ = 0;
};

}  // namespace lyrafold::mixing
