#pragma once
// Cross-correlation through FFTW: one transform size, plans made once and reused.

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace lyrafold {

class Correlator {
 public:
  // Handles `a` and `b` whose lengths add up to at most `size` (a power of two is fastest).
  explicit Correlator(std::size_t size);
  ~Correlator();
  Correlator(Correlator&&) noexcept;
  Correlator& operator=(Correlator&&) noexcept;

  std::size_t size() const;

  // c[l] = Σ_j a[j] · b[j + l] for l = 0 … count − 1 (b read as zero past its end).
  void correlate(std::span<const float> a, std::span<const float> b, std::span<float> c);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where the largest of `values` lies: its index, moved by up to half a step along the parabola
// through it and its neighbours (none at either end, or where they do not bend down).
double refined_peak(std::span<const double> values);

// Correlators of several sizes for one thread: planning a transform costs more than running it,
// so each size is planned once and reused from take to take.
class CorrelatorSet {
 public:
  Correlator& of_size(std::size_t size);

 private:
  std::vector<Correlator> made_;
};

// Lends each thread that scores a set of its own, kept for the next borrower.
class CorrelatorSets {
 public:
  template <class Fn>
  auto with(Fn&& fn) {
    std::unique_ptr<CorrelatorSet> set = borrow();
    struct GiveBack {
      CorrelatorSets& sets;
      std::unique_ptr<CorrelatorSet>& set;
      ~GiveBack() { sets.give_back(std::move(set)); }
    } give_back_on_exit{*this, set};
    return fn(*set);
  }

 private:
  std::unique_ptr<CorrelatorSet> borrow();
  void give_back(std::unique_ptr<CorrelatorSet> set);

  std::mutex lock_;
  std::vector<std::unique_ptr<CorrelatorSet>> free_;
};

}  // namespace lyrafold
