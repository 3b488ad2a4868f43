/*
 * Buffers mono input in pending_[0] and, when the input rate is not the engine rate, pushes each
 * appended piece through a ChunkedResampler. The first failure is kept in status_ and returned by
 * finish(), while frames_ keeps counting input regardless.
 */
#include "audio/converted_recording.h"

#include "support/sample_buffer.h"

namespace lyrafold {
namespace {

// Room for what the ring hands over in one event without growing.
constexpr std::size_t kPendingFrames = 8 * kConverterChunkFrames;

}  // namespace

ConvertedRecording::ConvertedRecording() : pending_(1) {}

ConvertedRecording::ConvertedRecording(std::uint32_t input_rate, std::size_t expected_frames)
    : pending_(1) {
  // At the engine rate no converter is made, so pending_[0] itself is the output and converted()
  // returns it directly.
  if (input_rate == kEngineRate) {
    reserve_samples(pending_[0], expected_frames);
    return;
  }
  auto resampler = ChunkedResampler::create(input_rate, kEngineRate, 1, expected_frames);
  if (!resampler) {
    status_ = std::move(resampler).take_error();
    return;
  }
  resampler_.emplace(std::move(*resampler));
  pending_[0].reserve(kPendingFrames);
}

void ConvertedRecording::append(std::span<const float> samples) {
  frames_ += samples.size();
  if (!status_) return;
  std::vector<float>& pending = pending_[0];
  pending.insert(pending.end(), samples.begin(), samples.end());
  if (!resampler_) return;
  std::size_t converted = 0;
  // feed_and_drop converts what pending_ holds and leaves the unconverted rest there for the next
  // append or for finish.
  if (auto dropped = resampler_->feed_and_drop(pending_, converted, 0); !dropped)
    status_ = std::move(dropped).take_error();
}

std::span<const float> ConvertedRecording::converted() const {
  if (!status_) return {};
  return resampler_ ? std::span<const float>(resampler_->output()[0]) : pending_[0];
}

Result<std::vector<float>> ConvertedRecording::finish() && {
  if (!status_) return std::move(status_).take_error();
  if (!resampler_) return std::move(pending_[0]);
  auto converted = std::move(*resampler_).finish(pending_, 0, frames_);
  if (!converted) return std::move(converted).take_error();
  return std::move((*converted)[0]);
}

}  // namespace lyrafold
