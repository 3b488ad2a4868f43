#pragma once
// One line per job step on standard output, whole lines even with several jobs at once.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace lyrafold::worker {

class JobLog {
 public:
  JobLog(std::ostream& out, std::string worker) : out_(out), worker_(std::move(worker)) {}
  void line(std::string_view job, std::string_view step, std::string_view detail);

 private:
  std::mutex mutex_;
  std::ostream& out_;
  std::string worker_;
};

}  // namespace lyrafold::worker
