// The pushed engine status: pushed once per change while watched, ticks only while a run goes.
#include "shell/status_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyrafold {
namespace {

struct Feed {
  StatusReading now{true, R"({"running":false})", false};
  std::vector<std::string> pushed;
  StatusFeed feed{[this] { return now; },
                  [this](const StatusReading& r) { pushed.push_back((r.ok ? "" : "!") + r.text); }};
};

TEST(StatusFeed, PushesOnlyChangesWhileWatchedAndTicksOnlyWhileARunGoes) {
  Feed f;
  EXPECT_FALSE(f.feed.check());  // nobody watches
  EXPECT_TRUE(f.pushed.empty());

  f.feed.watch(true);
  EXPECT_FALSE(f.feed.check());  // the current status, then no ticks: idle
  EXPECT_FALSE(f.feed.check());
  EXPECT_EQ(f.pushed, std::vector<std::string>{R"({"running":false})"});

  f.now = {true, R"({"running":true,"positionMs":0})", true};
  EXPECT_TRUE(f.feed.check());
  EXPECT_TRUE(f.feed.check());  // unchanged: nothing pushed, still ticking
  f.now = {false, "Audio-Status nicht verfügbar.", false};
  EXPECT_FALSE(f.feed.check());
  EXPECT_EQ(f.pushed.size(), 3u);
  EXPECT_EQ(f.pushed.back(), "!Audio-Status nicht verfügbar.");

  f.feed.watch(true);  // a second watcher gets the current status again
  f.feed.check();
  EXPECT_EQ(f.pushed.size(), 4u);
  f.feed.watch(false);
  f.now = {true, R"({"running":true})", true};
  EXPECT_FALSE(f.feed.check());
  EXPECT_EQ(f.pushed.size(), 4u);
}

TEST(StatusFeed, ReadsTheStatusCommandsAnswer) {
  CommandTable table;
  int calls = 0;
  table.add(CommandSpec{"audio_status", CommandThread::main, [&](const Json&) {
                          return Result<CommandWork>(CommandWork([&]() -> Result<Answer> {
                            if (++calls == 2) return fail("Audio-Status nicht verfügbar.");
                            return Answer(Json{{"running", true}, {"phase", "Aufnahme"}});
                          }));
                        }});
  const auto first = read_status(table);
  EXPECT_TRUE(first.ok);
  EXPECT_TRUE(first.running);
  EXPECT_EQ(first.text, R"({"running":true,"phase":"Aufnahme"})");
  const auto second = read_status(table);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "Audio-Status nicht verfügbar.");
}

}  // namespace
}  // namespace lyrafold
