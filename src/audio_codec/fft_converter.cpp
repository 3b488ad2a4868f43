#include "audio_codec/fft_converter.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>

#include "audio_codec/fftw_planner.h"

namespace lyrafold {
namespace {

// Stop-band attenuation the filter is designed for; the float transforms limit the noise floor
// to about the same level.
constexpr double kAttenuationDb = 135.0;
// Larger transforms than this mean a rate pair with almost no common divisor (e.g. 7 Hz); such
// pairs are refused instead of allocating hundreds of megabytes.
constexpr std::size_t kMaxBlockFrames = std::size_t{1} << 20;

struct Plan {
  fftwf_plan plan = nullptr;
  Plan() = default;
  explicit Plan(fftwf_plan p) : plan(p) {}
  Plan(Plan&& o) noexcept : plan(std::exchange(o.plan, nullptr)) {}
  Plan& operator=(Plan&& o) noexcept {
    std::swap(plan, o.plan);
    return *this;
  }
  ~Plan() {
    if (plan != nullptr) fftwf_destroy_plan(plan);
  }
};

template <class T>
struct FftwFree {
  void operator()(T* p) const { fftwf_free(p); }
};
using RealBuffer = std::unique_ptr<float[], FftwFree<float>>;
using ComplexBuffer = std::unique_ptr<fftwf_complex[], FftwFree<fftwf_complex>>;

struct Sizes {
  std::size_t in_block;   // M
  std::size_t out_block;  // M'
};

// Blocks hold a whole number of rate periods, about half a chunk, and an even count of them so
// that the filter's centre (M/2 in, M'/2 out) falls on a whole frame.
Sizes block_sizes(std::uint32_t from, std::uint32_t to) {
  const std::uint64_t g = std::gcd(from, to);
  const std::uint64_t in_period = from / g;
  const std::uint64_t out_period = to / g;
  const std::uint64_t wanted = kConverterChunkFrames / kConverterSubChunks;
  std::uint64_t periods = (wanted + in_period - 1) / in_period;
  periods += periods % 2;
  return {static_cast<std::size_t>(periods * in_period),
          static_cast<std::size_t>(periods * out_period)};
}

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 200; ++k) {
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Spectrum (bins 0..M) of the low-pass: M+1 Kaiser-windowed sinc taps centred on M/2, unit gain
// at DC, stop band starting at the lower of the two Nyquist frequencies, scaled by 1/(2M) for the
// unnormalised transforms.
std::vector<float> filter_spectrum(std::uint32_t from, std::uint32_t to, std::size_t m) {
  const double stop = 0.5 * std::min(from, to) / from;  // cycles per input frame
  const double transition =
      (kAttenuationDb - 7.95) / (2.285 * static_cast<double>(m)) / (2.0 * std::numbers::pi);
  const double cutoff = stop - 0.5 * transition;
  const double beta = 0.1102 * (kAttenuationDb - 8.7);
  const std::size_t n = 2 * m;

  std::vector<double> taps(n, 0.0);
  const double centre = static_cast<double>(m) / 2.0;
  double sum = 0.0;
  for (std::size_t i = 0; i <= m; ++i) {
    const double t = static_cast<double>(i) - centre;
    const double r = t / centre;
    const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
    const double x = 2.0 * cutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    taps[i] = 2.0 * cutoff * sinc * window;
    sum += taps[i];
  }

  std::vector<double> spectrum(2 * (m + 1));  // re/im pairs, FFTW's complex layout
  fftw_plan plan =
      fftw_plan_dft_r2c_1d(static_cast<int>(n), taps.data(),
                           reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  // The taps are symmetric about M/2, so each bin is a real gain times a pure delay; keep the
  // complex value (the delay is what places the output M'/2 frames late).
  std::vector<float> out(2 * (m + 1));
  const double scale = 1.0 / (sum * static_cast<double>(n));
  for (std::size_t k = 0; k <= m; ++k) {
    out[2 * k] = static_cast<float>(spectrum[2 * k] * scale);
    out[2 * k + 1] = static_cast<float>(spectrum[2 * k + 1] * scale);
  }
  return out;
}

}  // namespace

struct FftConverter::Impl {
  std::size_t m = 0, m_out = 0, channels = 0;
  std::vector<float> filter;     // interleaved re/im, bins 0..M
  RealBuffer time_in, time_out;  // 2M and 2M' frames
  ComplexBuffer spectrum_in, spectrum_out;
  Plan forward, inverse;
  std::vector<std::vector<float>> pending;  // input frames not yet forming a whole block
  std::vector<std::vector<float>> overlap;  // second half of the previous block's output
  std::vector<std::size_t> to_discard;      // output frames still to drop, per channel

  void run_block(std::size_t c, const float* block, std::vector<float>& out);
};

Status FftConverter::check_rates(std::uint32_t from, std::uint32_t to) {
  if (from == 0 || to == 0)
    return fail("Samplerate " + std::to_string(from == 0 ? from : to) +
                " Hz kann nicht umgerechnet werden.");
  const Sizes s = block_sizes(from, to);
  if (s.in_block > kMaxBlockFrames || s.out_block > kMaxBlockFrames)
    return fail("Umrechnung von " + std::to_string(from) + " Hz auf " + std::to_string(to) +
                " Hz wird nicht unterstützt.");
  return {};
}

Result<FftConverter> FftConverter::create(std::uint32_t from, std::uint32_t to,
                                          std::size_t channels) {
  if (auto s = check_rates(from, to); !s) return std::move(s).take_error();
  const Sizes s = block_sizes(from, to);
  auto impl = std::make_unique<Impl>();
  impl->m = s.in_block;
  impl->m_out = s.out_block;
  impl->channels = channels;
  make_fftw_planner_thread_safe();
  impl->filter = filter_spectrum(from, to, impl->m);
  impl->time_in.reset(fftwf_alloc_real(2 * impl->m));
  impl->time_out.reset(fftwf_alloc_real(2 * impl->m_out));
  impl->spectrum_in.reset(fftwf_alloc_complex(impl->m + 1));
  impl->spectrum_out.reset(fftwf_alloc_complex(impl->m_out + 1));
  if (!impl->time_in || !impl->time_out || !impl->spectrum_in || !impl->spectrum_out)
    return fail("Speicher für die Samplerate-Umrechnung fehlt.");
  {
    impl->forward = Plan(fftwf_plan_dft_r2c_1d(static_cast<int>(2 * impl->m), impl->time_in.get(),
                                               impl->spectrum_in.get(), FFTW_ESTIMATE));
    impl->inverse =
        Plan(fftwf_plan_dft_c2r_1d(static_cast<int>(2 * impl->m_out), impl->spectrum_out.get(),
                                   impl->time_out.get(), FFTW_ESTIMATE));
  }
  if (impl->forward.plan == nullptr || impl->inverse.plan == nullptr)
    return fail("Samplerate-Umrechnung konnte nicht vorbereitet werden.");
  impl->pending.assign(channels, {});
  impl->to_discard.assign(channels, 0);
  impl->overlap.assign(channels, std::vector<float>(impl->m_out, 0.0f));
  for (auto& p : impl->pending) p.reserve(impl->m + kConverterChunkFrames);
  return FftConverter(std::move(impl));
}

FftConverter::FftConverter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FftConverter::FftConverter(FftConverter&&) noexcept = default;
FftConverter& FftConverter::operator=(FftConverter&&) noexcept = default;
FftConverter::~FftConverter() = default;

std::size_t FftConverter::output_delay() const { return impl_->m_out / 2; }

void FftConverter::discard_output(std::size_t frames) {
  for (auto& d : impl_->to_discard) d += frames;
}

Status FftConverter::process(std::span<const std::span<const float>> chunk, ChannelData& out) {
  if (chunk.size() != impl_->channels || out.size() != impl_->channels)
    return fail("Samplerate-Umrechnung: falsche Kanalzahl.");
  for (const auto& channel : chunk)
    if (channel.size() != kConverterChunkFrames)
      return fail("Samplerate-Umrechnung: Block hat nicht 1024 Frames.");

  for (std::size_t c = 0; c < impl_->channels; ++c) {
    auto& pending = impl_->pending[c];
    std::span<const float> input = chunk[c];
    // Top up a partial block first, then run whole blocks straight from the chunk.
    if (!pending.empty()) {
      const std::size_t take = std::min(impl_->m - pending.size(), input.size());
      pending.insert(pending.end(), input.begin(),
                     input.begin() + static_cast<std::ptrdiff_t>(take));
      input = input.subspan(take);
      if (pending.size() < impl_->m) continue;
      impl_->run_block(c, pending.data(), out[c]);
      pending.clear();
    }
    while (input.size() >= impl_->m) {
      impl_->run_block(c, input.data(), out[c]);
      input = input.subspan(impl_->m);
    }
    pending.assign(input.begin(), input.end());
  }
  return {};
}

void FftConverter::Impl::run_block(std::size_t c, const float* block, std::vector<float>& out) {
  float* tin = time_in.get();
  std::copy(block, block + m, tin);
  std::fill(tin + m, tin + 2 * m, 0.0f);
  fftwf_execute(forward.plan);

  // Bins that both rates share are filtered and copied; the rest (beyond the lower Nyquist) are
  // in the stop band and set to zero.
  const std::size_t shared = std::min(m, m_out);
  const fftwf_complex* si = spectrum_in.get();
  fftwf_complex* so = spectrum_out.get();
  const float* h = filter.data();
  for (std::size_t k = 0; k < shared; ++k) {
    const float re = si[k][0], im = si[k][1];
    const float hr = h[2 * k], hi = h[2 * k + 1];
    so[k][0] = re * hr - im * hi;
    so[k][1] = re * hi + im * hr;
  }
  for (std::size_t k = shared; k <= m_out; ++k) so[k][0] = so[k][1] = 0.0f;
  fftwf_execute(inverse.plan);

  const float* tout = time_out.get();
  auto& tail = overlap[c];
  const std::size_t skip = std::min(to_discard[c], m_out);
  to_discard[c] -= skip;
  const std::size_t start = out.size();
  out.resize(start + m_out - skip);
  float* dst = out.data() + start;
  for (std::size_t i = skip; i < m_out; ++i) dst[i - skip] = tout[i] + tail[i];
  std::copy(tout + m_out, tout + 2 * m_out, tail.begin());
}

}  // namespace lyrafold
