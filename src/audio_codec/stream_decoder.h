#pragma once
// Decoding one audio file a few packets at a time, so that playback can begin while the rest is
// still being decoded. The samples decoded so far can be read between steps; the result of
// decoding to the end is the same as decoding the whole file at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "audio_codec/decode.h"
#include "audio_codec/media_input.h"

namespace lyrafold {

class StreamDecoder {
 public:
  // Opens the file and its decoder; fails with the decoder's sentences (decode.h).
  // With `convert_to`, the samples come out at that rate.
  static Result<std::unique_ptr<StreamDecoder>> open(const std::filesystem::path& path,
                                                     std::optional<std::uint32_t> convert_to);
  // The same on a byte source that outlives the decoder.
  static Result<std::unique_ptr<StreamDecoder>> open(media::ByteSource& source,
                                                     std::optional<std::uint32_t> convert_to);
  struct State;
  explicit StreamDecoder(std::unique_ptr<State> state);  // through open()
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Decodes until at least `frames` frames per channel are final, or the file ends.
  Status decode_until(std::uint64_t frames);
  bool ended() const;

  // Frames per channel of `samples()` that no later step changes; before the end the last few
  // converted frames may still be trimmed.
  std::uint64_t final_frames() const;
  // The samples so far: one or two channels (empty before the first decoded buffer).
  const ChannelData& samples() const;

  // After the end: every sample, or "Audiodatei ist leer." when there was none.
  Result<DecodedAudio> finish() &&;

 private:
  static Result<std::unique_ptr<StreamDecoder>> open_state(std::unique_ptr<State> state,
                                                           std::optional<std::uint32_t> convert_to);
  Status step();

  std::unique_ptr<State> s_;
};

}  // namespace lyrafold
