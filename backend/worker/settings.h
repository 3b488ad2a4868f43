#pragma once
// The worker's settings, read from its environment (it is a server component, unlike the app).

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/result.h"

namespace lyrafold::worker {

struct WorkerSettings {
  std::string url;                       // LYRAFOLD_WORKER_URL, the backend's origin
  std::string service_key;               // LYRAFOLD_WORKER_SERVICE_KEY
  std::string name;                      // LYRAFOLD_WORKER_NAME, default host name + process id
  int concurrency = 1;                   // LYRAFOLD_WORKER_CONCURRENCY, 1..16 jobs at once
  std::chrono::seconds lease{1800};      // LYRAFOLD_WORKER_LEASE_SECONDS, 3..86400
  std::chrono::milliseconds poll{2000};  // LYRAFOLD_WORKER_POLL_MS, 50..600000
  std::filesystem::path scratch;         // LYRAFOLD_WORKER_SCRATCH, default the temp folder
};

using Environment = std::function<const char*(const char*)>;

Result<WorkerSettings> settings_from_environment(const Environment& get);

}  // namespace lyrafold::worker
