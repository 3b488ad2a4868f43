#include "audio_clock/align.h"

#include <algorithm>
#include <cmath>

#include "audio_clock/align_passes.h"
#include "support/parallel_for.h"
#include "support/sample_buffer.h"

namespace lyrafold {
namespace {

using namespace alignment;

// Results are filled in pieces of about this many samples, side by side, at most 16 of them.
constexpr std::size_t kPieceSamples = std::size_t{1} << 18;
constexpr std::size_t kMostPieces = 16;

// Minutes of fresh memory cost more than the alignment itself, so the result overwrites the
// recording when every sample reads only what is still unwritten: going forward when each reads
// after its own index (the microphone started first, the usual case), backward when each reads
// before it. p − i is linear within a pass, so its ends decide; the margins cover rounding.
enum class Order { forward, backward, copy };

Order fill_order(std::span<const Pass> all) {
  bool ahead = true, behind = true;
  for (const Pass& pass : all)
    for (const std::size_t i : {pass.from, pass.to - 1}) {
      const double offset = pass.map.position(i) - static_cast<double>(i);
      ahead = ahead && offset >= 1.0;
      behind = behind && offset <= -2.0;
    }
  return ahead ? Order::forward : behind ? Order::backward : Order::copy;
}

// A piece of the result filled on its own thread. In place, the samples at its edge may read
// recording samples that the neighbouring piece overwrites (past `to` going forward, before
// `from` going backward): those are made from the untouched recording before any piece starts
// and put in place once all have ended.
struct Piece {
  std::size_t from = 0, to = 0;
  std::size_t edge_from = 0, edge_to = 0;
  std::vector<float> edge;
};

std::vector<Piece> pieces(std::size_t range) {
  const std::size_t count = std::clamp<std::size_t>(range / kPieceSamples, 1, kMostPieces);
  std::vector<Piece> all(count);
  for (std::size_t k = 0; k < count; ++k) {
    all[k].from = range * k / count;
    all[k].to = range * (k + 1) / count;
  }
  return all;
}

// Where the piece's edge lies. p is linear within a pass, so a part's ends bound what it reads;
// the margins cover the rounding and the neighbouring sample of the interpolation.
void find_edge(std::span<const Pass> all, Order order, bool last, bool first, Piece& piece) {
  piece.edge_from = piece.edge_to = order == Order::backward ? piece.from : piece.to;
  if (order == Order::forward && !last)
    each_part(all, piece.from, piece.to, [&](const Pass& pass, std::size_t a, std::size_t b) {
      const double reach = std::max(pass.map.position(a), pass.map.position(b - 1));
      if (piece.edge_from == piece.to && reach + 2.0 >= static_cast<double>(piece.to))
        piece.edge_from = a;
    });
  if (order == Order::backward && !first)
    each_part(all, piece.from, piece.to, [&](const Pass& pass, std::size_t a, std::size_t b) {
      const double reach = std::min(pass.map.position(a), pass.map.position(b - 1));
      if (reach - 1.0 < static_cast<double>(piece.from)) piece.edge_to = b;
    });
}

}  // namespace

Result<std::vector<float>> align_recording(std::vector<float> recording, std::uint32_t input_rate,
                                           std::span<const TimestampEntry> input,
                                           std::uint32_t output_rate,
                                           std::span<const TimestampEntry> output,
                                           std::size_t range_samples) {
  const double r_in = input_rate;
  const double r_out = output_rate;
  if (auto covered = covers_range(recording.size(), r_in, input, r_out, output, range_samples);
      !covered)
    return std::move(covered).take_error();
  const double n = static_cast<double>(recording.size());
  const std::vector<Pass> all =
      passes(output, input, r_out / kEngineRate, kEngineRate / r_in, range_samples);
  const Order order = fill_order(all);
  std::vector<float> aligned;
  if (order == Order::copy) {
    reserve_samples(aligned, range_samples);
    aligned.resize(range_samples);
  } else {
    aligned = std::move(recording);
    if (aligned.size() < range_samples) aligned.resize(range_samples);
  }
  const float* source = order == Order::copy ? recording.data() : aligned.data();
  float* out = aligned.data();
  std::vector<Piece> parts = pieces(range_samples);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Piece& piece = parts[k];
    find_edge(all, order, k + 1 == parts.size(), k == 0, piece);
    piece.edge.resize(piece.edge_to - piece.edge_from);
    fill(all, piece.edge_from, piece.edge_to, false, source, n, piece.edge.data(), piece.edge_from);
  }
  const bool backward = order == Order::backward;
  parallel_for(parts.size(), worker_threads(), [&](std::size_t k) {
    const Piece& piece = parts[k];
    if (backward)
      fill(all, piece.edge_to, piece.to, true, source, n, out);
    else
      fill(all, piece.from, piece.edge_from, false, source, n, out);
  });
  for (const Piece& piece : parts)
    std::copy(piece.edge.begin(), piece.edge.end(), out + piece.edge_from);
  aligned.resize(range_samples);
  return aligned;
}

}  // namespace lyrafold
