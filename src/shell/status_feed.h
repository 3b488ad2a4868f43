#pragma once
// The engine status pushed to a page that watches it, instead of the page asking ten times a
// second. The status changes only through a command (on the main thread) or while a run goes (on
// the run thread), so it is read after every command and every 100 ms while a run goes, and
// pushed only when its text changed. An idle studio then costs nothing.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/command.h"

namespace lyrafold {

inline constexpr std::chrono::milliseconds kStatusTick{100};

// One `audio_status` answer as the page would see it: the JSON text, or the error sentence.
struct StatusReading {
  bool ok = true;
  std::string text;
  bool running = false;
};

StatusReading read_status(const CommandTable& commands);

class StatusFeed {
 public:
  using Reader = std::function<StatusReading()>;
  using Pusher = std::function<void(const StatusReading&)>;

  StatusFeed(Reader read, Pusher push);

  // The page starts or stops watching; a new watcher gets the current status at the next check.
  void watch(bool on);
  bool watching() const { return watching_; }

  // Reads the status and pushes it when it changed. True while ticks are needed: the page
  // watches and a run goes.
  bool check();

 private:
  Reader read_;
  Pusher push_;
  bool watching_ = false;
  std::optional<StatusReading> pushed_;
};

}  // namespace lyrafold
