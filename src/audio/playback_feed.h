#pragma once
// A run's playback at the output rate, shared by the thread that fills it ahead of the playhead
// and the output callback that plays it. Frames below `ready()` are final and never written
// again; the callback reads nothing past it, so neither side waits for the other.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_codec/channel_data.h"

namespace lyrafold {

class PlaybackFeed {
 public:
  // Storage for `length` frames per channel, left unwritten: its pages cost nothing until the
  // filling thread reaches them.
  PlaybackFeed(std::size_t channels, std::size_t length);
  // A playback known in full before the run (silence, the click track).
  static std::shared_ptr<PlaybackFeed> whole(const ChannelData& channels);

  std::size_t channels() const noexcept { return channels_.size(); }
  std::size_t length() const noexcept { return length_; }
  std::size_t ready() const noexcept { return ready_.load(std::memory_order_acquire); }
  const float* channel(std::size_t c) const noexcept { return channels_[c].get(); }

  // The filling side.
  float* writable(std::size_t c) noexcept { return channels_[c].get(); }
  void publish(std::size_t ready) noexcept { ready_.store(ready, std::memory_order_release); }
  // Filling stopped for good; the run ends with this sentence.
  void fail(std::string sentence);
  std::optional<std::string> failure() const;

 private:
  std::vector<std::unique_ptr<float[]>> channels_;
  std::size_t length_;
  std::atomic<std::size_t> ready_{0};
  std::string failure_;  // written once, before failed_ is set
  std::atomic<bool> failed_{false};
};

}  // namespace lyrafold
