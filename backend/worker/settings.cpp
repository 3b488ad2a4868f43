/*
 * Builds the worker's settings from environment lookups through an injected getter. The URL and
 * service key are required, the name falls back to host name plus process id, three numbers are
 * range-checked, and the scratch folder defaults beneath the system temp directory. The first
 * problem found becomes a German error sentence naming the variable.
 */
#include "worker/settings.h"

#include <unistd.h>

#include <charconv>
#include <string_view>

namespace lyrafold::worker {

namespace {

std::string text_of(const Environment& get, const char* name) {
  const char* value = get(name);
  // An unset variable and one set to an empty string read the same, so both take the default.
  return value == nullptr ? std::string() : std::string(value);
}

// An unset variable keeps `fallback`; a set one must be a whole number in [low, high].
Result<long> number_of(const Environment& get, const char* name, long fallback, long low,
                       long high) {
  const std::string text = text_of(get, name);
  if (text.empty()) return fallback;
  long value = 0;
  // std::from_chars accepts no leading '+' or whitespace; the end check rejects trailing text such
  // as "12s", and an overflowing value sets ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return fail(std::string(name) + " muss eine ganze Zahl von " + std::to_string(low) + " bis " +
                std::to_string(high) + " sein.");
  return value;
}

std::string default_name() {
  char host[256] = {};
  // One byte is held back so the name stays zero-terminated even if gethostname truncates it; a
  // failed call falls back to "worker", e.g. "worker-4711".
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host[0] ? host : "worker") + "-" + std::to_string(getpid());
}

}  // namespace

Result<WorkerSettings> settings_from_environment(const Environment& get) {
  WorkerSettings s;
  s.url = text_of(get, "LYRAFOLD_WORKER_URL");
  while (!s.url.empty() && s.url.back() == '/') s.url.pop_back();
  if (!(s.url.starts_with("http://") || s.url.starts_with("https://")) || s.url.size() < 10)
    return fail("LYRAFOLD_WORKER_URL muss die Adresse des Backends sein (http:// oder https://).");
  s.service_key = text_of(get, "LYRAFOLD_WORKER_SERVICE_KEY");
  if (s.service_key.empty()) return fail("LYRAFOLD_WORKER_SERVICE_KEY fehlt.");
  s.name = text_of(get, "LYRAFOLD_WORKER_NAME");
  if (s.name.empty()) s.name = default_name();
  auto concurrency = number_of(get, "LYRAFOLD_WORKER_CONCURRENCY", 1, 1, 16);
  auto lease = number_of(get, "LYRAFOLD_WORKER_LEASE_SECONDS", 1800, 3, 86400);
  auto poll = number_of(get, "LYRAFOLD_WORKER_POLL_MS", 2000, 50, 600000);
  // All three numbers are parsed before checking; the first error reported follows the order
  // concurrency, lease, poll.
  for (auto* r : {&concurrency, &lease, &poll})
    if (!*r) return std::move(*r).take_error();
  s.concurrency = static_cast<int>(*concurrency);
  s.lease = std::chrono::seconds(*lease);
  s.poll = std::chrono::milliseconds(*poll);
  const std::string scratch = text_of(get, "LYRAFOLD_WORKER_SCRATCH");
  std::error_code ec;
  // When the temp directory cannot be found, the error code leaves an empty path, so scratch
  // becomes the relative folder "lyrafold-worker".
  s.scratch = scratch.empty() ? std::filesystem::temp_directory_path(ec) / "lyrafold-worker"
                              : std::filesystem::path(scratch);
  return s;
}

}  // namespace lyrafold::worker
