#pragma once
// Fills a run's playback while it plays: the first second is decoded and mixed before the
// stream starts, the rest on the fill's own thread, far ahead of the playhead (decoding runs
// hundreds of times faster than real time). A record run's song signals follow on the same
// thread once the whole song is decoded. Stopping or destroying the fill ends its thread.

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "audio/playback_buffer.h"
#include "audio/playback_feed.h"
#include "audio/records.h"
#include "audio/run_mode.h"
#include "support/result.h"

namespace lyrafold {

class PlaybackFill {
 public:
  struct Inputs;
  // Opens source and guide; when one cannot be read, its decoder's sentence (the source's when
  // both fail). With `signals`, the song signals for scoring are made too.
  static Result<std::unique_ptr<PlaybackFill>> open(
      const Request& request, const RunMode& mode,
      const std::optional<std::filesystem::path>& source,
      const std::optional<std::filesystem::path>& guide, bool signals);

  explicit PlaybackFill(std::unique_ptr<Inputs> inputs);  // through open()
  ~PlaybackFill();
  PlaybackFill(const PlaybackFill&) = delete;
  PlaybackFill& operator=(const PlaybackFill&) = delete;

  // Fills the first stretch at the device's rate on the calling thread, then starts the thread
  // for the rest. A failure here changes nothing that plays.
  Result<std::shared_ptr<const PlaybackFeed>> start(std::uint32_t output_rate);

  // Ready once the whole song is decoded; only for a fill opened with `signals`.
  std::future<Result<SongSignals>> signals();

 private:
  std::unique_ptr<Inputs> in_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace lyrafold
