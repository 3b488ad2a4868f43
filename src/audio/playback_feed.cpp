/*
 * Builds a feed's per-channel storage, either left unwritten for a filling thread or copied at
 * once from whole channels and published in full. A failure sentence is stored once, then flagged
 * atomically for readers.
 */
#include "audio/playback_feed.h"

#include <algorithm>

namespace lyrafold {

PlaybackFeed::PlaybackFeed(std::size_t channels, std::size_t length) : length_(length) {
  channels_.reserve(channels);
  for (std::size_t c = 0; c < channels; ++c)
    channels_.push_back(std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(length, 1)));
}

std::shared_ptr<PlaybackFeed> PlaybackFeed::whole(const ChannelData& channels) {
  const std::size_t length = channels.empty() ? 0 : channels[0].size();
  auto feed = std::make_shared<PlaybackFeed>(channels.size(), length);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // Length follows the first channel, so shorter channels are padded with silence and longer
    // ones cut.
    const std::size_t n = std::min(length, channels[c].size());
    std::copy_n(channels[c].begin(), n, feed->writable(c));
    std::fill(feed->writable(c) + n, feed->writable(c) + length, 0.0f);
  }
  feed->publish(length);
  return feed;
}

void PlaybackFeed::fail(std::string sentence) {
  // Only the first failure's sentence is kept.
  if (failed_.load(std::memory_order_acquire)) return;
  failure_ = std::move(sentence);
  // This release store pairs with the acquire load in failure(), so a reader seeing true also sees
  // the sentence.
  failed_.store(true, std::memory_order_release);
}

std::optional<std::string> PlaybackFeed::failure() const {
  if (!failed_.load(std::memory_order_acquire)) return std::nullopt;
  return failure_;
}

}  // namespace lyrafold
