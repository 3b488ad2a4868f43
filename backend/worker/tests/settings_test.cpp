// The worker's settings from its environment.

#include "worker/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lyrafold::worker {
namespace {

// The lookup returns nullptr for absent names; the c_str pointers stay valid because vars outlives
// the call.
Result<WorkerSettings> from(std::map<std::string, std::string> vars) {
  return settings_from_environment([&vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// The two values without defaults: the backend URL and the service key.
const std::map<std::string, std::string> kMinimal = {
    {"LYRAFOLD_WORKER_URL", "http://127.0.0.1:54321/"}, {"LYRAFOLD_WORKER_SERVICE_KEY", "k"}};

TEST(WorkerSettings, DefaultsAroundTheTwoRequiredValues) {
  auto s = from(kMinimal);
  ASSERT_TRUE(s) << s.error();
  // The trailing slash is dropped from the URL.
  EXPECT_EQ(s->url, "http://127.0.0.1:54321");
  EXPECT_EQ(s->concurrency, 1);
  // Defaults: concurrency 1, lease 1800 s, poll 2000 ms and a non-empty name.
  EXPECT_EQ(s->lease.count(), 1800);
  EXPECT_EQ(s->poll.count(), 2000);
  EXPECT_FALSE(s->name.empty());
}

TEST(WorkerSettings, TakesEveryValueFromTheEnvironment) {
  auto vars = kMinimal;
  vars.insert({{"LYRAFOLD_WORKER_NAME", "w7"},
               {"LYRAFOLD_WORKER_CONCURRENCY", "3"},
               {"LYRAFOLD_WORKER_LEASE_SECONDS", "5"},
               {"LYRAFOLD_WORKER_POLL_MS", "100"},
               {"LYRAFOLD_WORKER_SCRATCH", "/tmp/x"}});
  auto s = from(vars);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->name, "w7");
  EXPECT_EQ(s->concurrency, 3);
  EXPECT_EQ(s->lease.count(), 5);
  EXPECT_EQ(s->poll.count(), 100);
  EXPECT_EQ(s->scratch, "/tmp/x");
}

TEST(WorkerSettings, RefusesMissingAndOutOfRangeValuesWithASentence) {
  // Ranges: concurrency 1..16, lease 3..86400 s, poll 50..600000 ms; "100ms" fails as not a whole
  // number.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{}, "LYRAFOLD_WORKER_URL muss die Adresse des Backends sein (http:// oder https://)."},
      {{{"LYRAFOLD_WORKER_URL", "ftp://x.example"}},
       "LYRAFOLD_WORKER_URL muss die Adresse des Backends sein (http:// oder https://)."},
      {{{"LYRAFOLD_WORKER_URL", "https://x.example"}}, "LYRAFOLD_WORKER_SERVICE_KEY fehlt."},
      {{{"LYRAFOLD_WORKER_CONCURRENCY", "0"}},
       "LYRAFOLD_WORKER_CONCURRENCY muss eine ganze Zahl von 1 bis 16 sein."},
      {{{"LYRAFOLD_WORKER_LEASE_SECONDS", "2"}},
       "LYRAFOLD_WORKER_LEASE_SECONDS muss eine ganze Zahl von 3 bis 86400 sein."},
      {{{"LYRAFOLD_WORKER_POLL_MS", "100ms"}},
       "LYRAFOLD_WORKER_POLL_MS muss eine ganze Zahl von 50 bis 600000 sein."},
  };
  for (const auto& [change, message] : cases) {
    // Cases about the URL, or empty ones, use the change alone, so later checks show; the others
    // overlay the change on kMinimal, so only that value is wrong.
    auto vars = change.contains("LYRAFOLD_WORKER_URL") || change.empty() ? change : kMinimal;
    for (const auto& [k, v] : change) vars[k] = v;
    auto s = from(vars);
    ASSERT_FALSE(s) << message;
    EXPECT_EQ(s.error(), message);
  }
}

}  // namespace
}  // namespace lyrafold::worker
