/*
 * Writes timestamped, tagged log lines. Each line is formatted in full outside the lock, then
 * written and flushed under the mutex, so lines from concurrent jobs never interleave.
 */
#include "worker/job_log.h"

#include <chrono>
#include <ctime>
#include <sstream>
#include <string>

namespace lyrafold::worker {

namespace {

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  // Milliseconds are zero-padded by cutting the leading digit off 1000 + ms: 7 gives 1007, then
  // 007.
  return std::string(text, n) + "." + std::to_string(1000 + ms).substr(1) + "Z";
}

}  // namespace

void JobLog::line(std::string_view job, std::string_view step, std::string_view detail) {
  std::ostringstream text;
  text << utc_now() << " worker=" << worker_ << " job=" << job << " step=" << step << ' ' << detail
       << '\n';
  std::lock_guard lock(mutex_);
  out_ << text.str() << std::flush;
}

}  // namespace lyrafold::worker
