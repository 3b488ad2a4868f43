// Take files across a crash: the writer never shows a partial file under a take's name, and the
// start-up clean-up removes or completes what an interrupted save or delete left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include "audio/take_json.h"
#include "audio/take_store.h"
#include "support/uuid.h"
#include "temp_home.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "1111abcd-2222-4333-8444-55555555beef";
constexpr const char* kSession = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

Take make_take(std::string id, std::uint64_t samples) {
  return Take{1'700'000'000'000, std::move(id), kUser, kSession, "line-1", samples, 0, 0, std::nullopt};
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under a take's own name is whole: audio of the length its metadata names, metadata
// that parses and has its audio beside it.
void expect_no_partial_file(const fs::path& dir, const std::vector<TakeAudio>& takes) {
  for (const auto& [take, samples] : takes) {
    const auto audio = dir / (take.id + ".wav");
    const auto metadata = dir / (take.id + ".json");
    if (fs::exists(audio)) {
      EXPECT_EQ(fs::file_size(audio), 68 + 3 * samples.size()) << take.id;
    }
    if (fs::exists(metadata)) {
      EXPECT_TRUE(parse_take_json(read_text(metadata)).has_value()) << take.id;
      EXPECT_TRUE(fs::exists(audio)) << "metadata before its audio: " << take.id;
    }
  }
}

struct Batch {
  std::vector<float> samples = std::vector<float>(4801, 0.25f);
  std::vector<TakeAudio> takes;
  explicit Batch(int count) {
    for (int i = 0; i < count; ++i)
      takes.push_back({make_take(new_uuid_v4(), samples.size()), samples});
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& one : takes) {
      names.insert(one.take.id + ".wav");
      names.insert(one.take.id + ".json");
    }
    return names;
  }
};

TEST(TakeSaving, NoPartialFileUnderATakesNameAtAnyStep) {
  TempHome home;
  const Batch batch(3);
  std::vector<SaveStep> seen;
  const auto saved = save_takes(home.folders(), batch.takes, [&](SaveStep step) {
    seen.push_back(step);
    expect_no_partial_file(home.audio(), batch.takes);
    if (step == SaveStep::written) {
      for (const auto& name : names_in(home.audio()))
        EXPECT_TRUE(name.ends_with(".tmp")) << name << " named before the flush";
    }
    return Status{};
  });
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(seen, (std::vector<SaveStep>{SaveStep::written, SaveStep::flushed,
                                         SaveStep::audio_named, SaveStep::metadata_named}));
  EXPECT_EQ(names_in(home.audio()), batch.files());
  const auto listed = list_takes(home.folders(), kUser, kSession);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 3u);
}

// A failure at any step (the disk full, a rename refused) leaves no file of the batch at all.
TEST(TakeSaving, AFailureBetweenStepsLeavesNothing) {
  for (const auto failing :
       {SaveStep::written, SaveStep::flushed, SaveStep::audio_named, SaveStep::metadata_named}) {
    TempHome home;
    const Batch batch(2);
    const auto saved = save_takes(home.folders(), batch.takes, [&](SaveStep step) -> Status {
      if (step == failing) return fail("No space left on device");
      return {};
    });
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "No space left on device");
    EXPECT_TRUE(names_in(home.audio()).empty()) << static_cast<int>(failing);
  }
}

// The second of three takes cannot be written: the first is saved, nothing of the others stays.
TEST(TakeSaving, TakesBeforeAWriteFailureAreSaved) {
  TempHome home;
  const Batch batch(3);
  fs::create_directory(home.audio() / (batch.takes[1].take.id + ".wav.tmp"));
  const auto saved = save_takes(home.folders(), batch.takes);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Is a directory");
  fs::remove(home.audio() / (batch.takes[1].take.id + ".wav.tmp"));
  EXPECT_EQ(names_in(home.audio()), (std::set<std::string>{batch.takes[0].take.id + ".wav",
                                                           batch.takes[0].take.id + ".json"}));
}

// What a crash (of this or an earlier version of the writer) or an interrupted delete leaves,
// and what the clean-up makes of it once it is over an hour old.
TEST(TakeCleanUp, RemovesOrCompletesCrashLeftoversAndKeepsCompleteTakes) {
  TempHome home;
  const auto dir = home.audio();
  struct Case {
    const char* what;
    std::chrono::seconds age;
    std::vector<std::string> before;  // suffixes of the files left, behind the take's id
    std::vector<std::string> after;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"complete pair", 48h, {".wav", ".json"}, {".wav", ".json"}, true},
      {"truncated metadata beside audio", 2h, {".wav", ".json~"}, {}, false},
      {"audio without metadata", 2h, {".wav"}, {}, false},
      {"audio without metadata, young", 30min, {".wav"}, {".wav"}, false},
      {"metadata without audio", 2h, {".json"}, {}, false},
      {"metadata without audio, young", 30min, {".json"}, {".json"}, true},
      {"both temporary", 2h, {".wav.tmp", ".json.tmp"}, {}, false},
      {"both temporary, young", 30min, {".wav.tmp", ".json.tmp"}, {".wav.tmp", ".json.tmp"}, false},
      {"audio named, metadata temporary", 2h, {".wav", ".json.tmp"}, {".wav", ".json"}, true},
      {"audio cut short, metadata temporary", 2h, {".wav-", ".json.tmp"}, {}, false},
      {"metadata named and temporary", 2h, {".wav", ".json", ".json.tmp"}, {".wav", ".json"}, true},
      {"temporary metadata alone", 2h, {".json.tmp"}, {}, false},
  };
  const Batch batch(static_cast<int>(cases.size()));
  ASSERT_TRUE(save_takes(home.folders(), batch.takes).ok());
  const auto now = fs::file_time_type::clock::now();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = batch.takes[i].take.id;
    std::set<std::string> wanted;
    for (const auto& suffix : cases[i].before) wanted.insert(suffix);
    // Turn the saved pair into the leftover: "~" truncates, "-" cuts the audio short.
    if (wanted.contains(".json~")) fs::resize_file(dir / (id + ".json"), 20);
    if (wanted.contains(".wav-")) fs::resize_file(dir / (id + ".wav"), 68 + 3 * 100);
    const auto json = read_text(dir / (id + ".json"));
    if (wanted.contains(".json.tmp")) std::ofstream(dir / (id + ".json.tmp")) << json;
    if (wanted.contains(".wav.tmp")) fs::copy_file(dir / (id + ".wav"), dir / (id + ".wav.tmp"));
    if (!wanted.contains(".json") && !wanted.contains(".json~")) fs::remove(dir / (id + ".json"));
    if (!wanted.contains(".wav") && !wanted.contains(".wav-")) fs::remove(dir / (id + ".wav"));
    for (const auto& name : names_in(dir))
      if (name.starts_with(id)) fs::last_write_time(dir / name, now - cases[i].age);
  }
  ASSERT_TRUE(clean_audio_directory(home.folders()).ok());

  const auto listed = list_takes(home.folders(), kUser, kSession);
  ASSERT_TRUE(listed.ok());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = batch.takes[i].take.id;
    std::set<std::string> left;
    for (const auto& name : names_in(dir))
      if (name.starts_with(id)) left.insert(name.substr(id.size()));
    EXPECT_EQ(left, std::set<std::string>(cases[i].after.begin(), cases[i].after.end()))
        << cases[i].what;
    const bool in_list = std::any_of(listed->begin(), listed->end(),
                                     [&](const Take& take) { return take.id == id; });
    EXPECT_EQ(in_list, cases[i].listed) << cases[i].what;
  }
  // The completed take reads back whole.
  const auto completed = read_take(home.folders(), batch.takes[8].take.id, kUser);
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ(completed->size(), 68 + 3 * batch.samples.size());
}

}  // namespace
}  // namespace lyrafold
