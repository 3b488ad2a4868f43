/*
 * read_status turns one audio_status command call into a reading. StatusFeed compares each new
 * reading with the last one pushed and pushes only when ok or the text differs.
 */
#include "shell/status_feed.h"

#include <utility>
#include <variant>

namespace lyrafold {

StatusReading read_status(const CommandTable& commands) {
  auto answer = commands.call("audio_status", Json::object());
  // A failed call gives the error text with ok false. A byte answer instead of JSON gives a fixed
  // sentence.
  if (!answer) return {false, answer.error(), false};
  const auto* json = std::get_if<Json>(&*answer);
  if (json == nullptr) return {false, "Audio-Status nicht verfügbar.", false};
  return {true, json->dump(-1, ' ', false, Json::error_handler_t::replace),
          json->is_object() && json->value("running", false)};
}

StatusFeed::StatusFeed(Reader read, Pusher push) : read_(std::move(read)), push_(std::move(push)) {}

void StatusFeed::watch(bool on) {
  watching_ = on;
  // Dropping the last pushed reading makes the next check push unconditionally.
  pushed_.reset();
}

bool StatusFeed::check() {
  if (!watching_) return false;
  StatusReading now = read_();
  const bool changed = !pushed_ || pushed_->ok != now.ok || pushed_->text != now.text;
  if (changed) {
    push_(now);
    pushed_ = std::move(now);
  }
  return pushed_->running;
}

}  // namespace lyrafold
