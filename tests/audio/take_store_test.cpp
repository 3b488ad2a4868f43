/*
 * Exercises the take store end to end in a real temporary folder. save_take writes a WAV file and
 * a JSON metadata file, both named by the take's UUID, and list_takes scans the audio directory
 * for that metadata. load_take, read_take and delete_take resolve an id given in any accepted UUID
 * form to that pair of files. Further tests pin the exact error texts of each failing check, the
 * size bound on reads, the directory size and the start-up clean-up of stale files. The last test
 * covers the strict parsing of the metadata JSON.
 */
#include "audio/take_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "../fifo_deadline.h"
#include "audio/take_json.h"
#include "support/uuid.h"
#include "temp_home.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

// All three are valid lowercase UUIDs, so a test that wants a refusal must alter one. kOtherUser
// gives the owner check a second account.
constexpr const char* kUser = "1111abcd-2222-4333-8444-55555555beef";
constexpr const char* kOtherUser = "99999999-2222-4333-8444-555555555555";
constexpr const char* kSession = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Builds a take owned by kUser in kSession. The positional fields give a duration of 3 samples, a
// song start of -12000 and a latency offset of -480, which the expected JSON in the first test
// spells out.
Take make_take(std::string id, std::uint64_t created_at_ms = 1'700'000'000'000) {
  return Take{created_at_ms, std::move(id), kUser, kSession, "line-1", 3, -12'000, -480, std::nullopt};
}

// Binary mode lands the bytes unchanged, so tests can plant broken or decoy files beside real
// takes.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ids(const std::vector<Take>& takes) {
  std::vector<std::string> out;
  for (const auto& take : takes) out.push_back(take.id);
  return out;
}

TEST(TakeStore, SavedTakeListsAndReadsBackExactly) {
  TempHome home;
  const auto take = make_take("0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b");
  const std::vector<float> samples = {0.5f, -1.0f, 0.25f};
  ASSERT_TRUE(save_take(home.folders(), take, samples).ok());

  std::ifstream metadata(home.audio() / "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.json");
  const std::string text((std::istreambuf_iterator<char>(metadata)), {});
  // Compact JSON with the keys in a fixed order and negative sample positions kept as signed
  // integers.
  EXPECT_EQ(text, R"({"createdAtMs":1700000000000,"id":"0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b",)"
                  R"("userId":"1111abcd-2222-4333-8444-55555555beef",)"
                  R"("sessionId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","lineId":"line-1",)"
                  R"("durationSamples":3,"songStartSample":-12000,"latencyOffsetSamples":-480})");

  const auto listed = list_takes(home.folders(), kUser, kSession);
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().song_start_sample, -12'000);
  // Serialising the listed take again must reproduce the file byte for byte, so nothing is lost or
  // reformatted on the round trip.
  EXPECT_EQ(dump_compact(to_json(listed->front())), text);

  const auto bytes = read_take(home.folders(), take.id, kUser);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "RIFF");
  // A 68-byte header plus 3 bytes per 24-bit sample: 3 samples give 9 data bytes, 77 in all, with
  // no padding byte after the odd data.
  EXPECT_EQ(bytes->size(), 68u + 3 * 3) << "odd data size, no pad byte";
}

TEST(TakeStore, OddSampleCountsGiveNoPadByte) {
  TempHome home;
  // Zero and odd counts. For example, 4801 samples must give 68 + 14403 = 14471 bytes, never one
  // more.
  for (const std::size_t count : {0u, 1u, 7u, 4801u}) {
    const auto id = new_uuid_v4();
    ASSERT_TRUE(save_take(home.folders(), make_take(id), std::vector<float>(count, 0.1f)).ok());
    EXPECT_EQ(fs::file_size(home.audio() / (id + ".wav")), 68 + 3 * count) << count;
  }
}

TEST(TakeStore, ListSortsFiltersAndSkipsWhatIsNotATake) {
  TempHome home;
  const auto dir = home.audio();
  // Saved in an order that differs from the expected one.
  const std::vector<Take> takes = {make_take("cccccccc-0000-4000-8000-000000000000", 2000),
                                   make_take("bbbbbbbb-0000-4000-8000-000000000000", 1000),
                                   make_take("aaaaaaaa-0000-4000-8000-000000000000", 2000)};
  for (const auto& take : takes) ASSERT_TRUE(save_take(home.folders(), take, {}).ok());
  auto other_user = make_take("dddddddd-0000-4000-8000-000000000000");
  other_user.user_id = kOtherUser;
  auto other_session = make_take("eeeeeeee-0000-4000-8000-000000000000");
  other_session.session_id = "aaaaaaaa-bbbb-4ccc-8ddd-000000000000";
  auto upper_case_user = make_take("ffffffff-0000-4000-8000-000000000000");
  // The same account spelt in upper case. The filter takes the stored user id as written, so this
  // take must not be listed.
  upper_case_user.user_id = "1111abcd-2222-4333-8444-55555555beef";
  for (auto& c : upper_case_user.user_id) c = static_cast<char>(std::toupper(c));
  for (const auto& take : {other_user, other_session, upper_case_user})
    ASSERT_TRUE(save_take(home.folders(), take, {}).ok());
  // Each of these must be skipped without failing the listing: truncated JSON, a take with an
  // upper-case extension, a non-JSON file, a directory and a FIFO named like metadata.
  write_text(dir / "12345678-0000-4000-8000-000000000000.json", R"({"id":"broken")");
  write_text(dir / "12345678-0000-4000-8000-000000000001.JSON",
             take_json_text(make_take("12345678-0000-4000-8000-000000000001")));
  write_text(dir / "notes.txt", "not a take");
  fs::create_directory(dir / "folder.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);  // must not block the listing

  const auto listed = list_takes(home.folders(), kUser, kSession);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // Sorted by creation time, then by id among equal times. bbbb at 1000 comes first, then aaaa
  // before cccc at 2000.
  EXPECT_EQ(ids(*listed), (std::vector<std::string>{"bbbbbbbb-0000-4000-8000-000000000000",
                                                    "aaaaaaaa-0000-4000-8000-000000000000",
                                                    "cccccccc-0000-4000-8000-000000000000"}));
}

// Both ids are checked. A non-UUID user, an empty session and a session with a non-hex character
// all give the invalid-id text.
TEST(TakeStore, ListRefusesIdsThatAreNoUuid) {
  TempHome home;
  for (const auto& [user, session] : std::vector<std::pair<std::string, std::string>>{
           {"user", kSession}, {kUser, ""}, {kUser, "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeg"}}) {
    const auto listed = list_takes(home.folders(), user, session);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), "Ungültige Audio-ID.");
  }
}

TEST(TakeStore, AnyAcceptedIdFormOpensTheSameTake) {
  TempHome home;
  const std::string id = "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  ASSERT_TRUE(save_take(home.folders(), make_take(id), std::vector<float>{0.1f}).ok());
  // A file under the literal text must never be the one opened.
  write_text(home.audio() / "{0F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B}.json", "decoy");
  // Upper case, braces, a urn:uuid: prefix and the 32-digit form without hyphens all map to the
  // lowercase hyphenated id. Only that id names the files.
  for (const std::string form :
       {"0F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B", "{0F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B}",
        "urn:uuid:0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b", "0f8b6a2e1c3d4e5f8a9b0c1d2e3f4a5b"}) {
    const auto loaded = load_take(home.folders(), form, kUser);
    ASSERT_TRUE(loaded.ok()) << form << ": " << loaded.error();
    EXPECT_EQ(loaded->take.id, id);
    EXPECT_EQ(loaded->audio_path, home.audio() / (id + ".wav"));
  }
  // Deleting by an accepted non-canonical form must remove both files under the canonical name.
  ASSERT_TRUE(
      delete_take(home.folders(), "urn:uuid:0F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B", kUser).ok());
  EXPECT_FALSE(fs::exists(home.audio() / (id + ".json")));
  EXPECT_FALSE(fs::exists(home.audio() / (id + ".wav")));
}

TEST(TakeStore, ReadAndDeleteFailuresGiveTheirMessages) {
  TempHome home;
  const std::string id = "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  const std::string damaged = "1f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  const std::string no_audio = "2f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  ASSERT_TRUE(save_take(home.folders(), make_take(id), std::vector<float>{0.1f}).ok());
  ASSERT_TRUE(save_take(home.folders(), make_take(no_audio), std::vector<float>{0.1f}).ok());
  fs::remove(home.audio() / (no_audio + ".wav"));
  // A fractional createdAtMs with every other key missing makes this metadata unparseable.
  write_text(home.audio() / (damaged + ".json"), R"({"createdAtMs":1.5})");

  struct Case {
    std::string id, user, message;
  };
  // Each case fails at a different check, and its text says which: id syntax, missing metadata,
  // damaged metadata, another owner or unreadable audio.
  const std::vector<Case> cases = {
      {"not-a-uuid", kUser, "Ungültige Audio-ID."},
      {"3f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b", kUser, "Take nicht gefunden."},
      {damaged, kUser, "Take-Metadaten beschädigt."},
      {id, kOtherUser, "Dieser Take gehört einem anderen Konto."},
      {no_audio, kUser, "Take kann nicht gelesen werden."},
  };
  for (const auto& c : cases) {
    const auto bytes = read_take(home.folders(), c.id, c.user);
    ASSERT_FALSE(bytes.ok()) << c.id;
    EXPECT_EQ(bytes.error(), c.message) << c.id;
    if (c.message == "Take kann nicht gelesen werden.") continue;  // deleting it succeeds
    const auto deleted = delete_take(home.folders(), c.id, c.user);
    ASSERT_FALSE(deleted.ok()) << c.id;
    EXPECT_EQ(deleted.error(), c.message) << c.id;
  }
  EXPECT_TRUE(fs::exists(home.audio() / (id + ".wav"))) << "another user's delete changed nothing";
  EXPECT_TRUE(fs::exists(home.audio() / (id + ".json")));

  // Audio already gone: the delete still succeeds and removes the metadata.
  ASSERT_TRUE(delete_take(home.folders(), no_audio, kUser).ok());
  EXPECT_FALSE(fs::exists(home.audio() / (no_audio + ".json")));
}

// A take holds at most 380 s at 48 kHz in 24-bit samples behind the 68-byte header; a file
// beyond that, or one that is no regular file, is not read at all.
TEST(TakeStore, ReadIsBoundedByTheLongestPossibleTake) {
  TempHome home;
  const std::string id = "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  ASSERT_TRUE(save_take(home.folders(), make_take(id), std::vector<float>{0.1f}).ok());
  const fs::path audio = home.audio() / (id + ".wav");
  // 68 + 3 × 380 × 48000 = 54720068 bytes is the largest file read_take must still return whole.
  const std::uintmax_t longest = 68 + 3 * 380 * 48'000;

  // resize_file fills with zero bytes, so only the size matters here. One byte more must be
  // refused with the generic read text.
  fs::resize_file(audio, longest);
  const auto largest = read_take(home.folders(), id, kUser);
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest->size(), longest);

  fs::resize_file(audio, longest + 1);
  const auto too_large = read_take(home.folders(), id, kUser);
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "Take kann nicht gelesen werden.");

  fs::remove(audio);
  // A FIFO in place of the WAV file. The read must end with the read-failure text instead of
  // waiting for a writer.
  ASSERT_EQ(::mkfifo(audio.c_str(), 0600), 0);
  // The answer as text: what was refused, or how much was read.
  const auto from_fifo = call_without_blocking(audio, [&] {
    const auto bytes = read_take(home.folders(), id, kUser);
    return bytes.ok() ? std::to_string(bytes->size()) : bytes.error();
  });
  ASSERT_TRUE(from_fifo.has_value()) << "reading waited for a writer";
  EXPECT_EQ(*from_fifo, "Take kann nicht gelesen werden.");
}

TEST(TakeStore, FailedAudioWriteLeavesNoMetadata) {
  TempHome home;
  const std::string id = "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  fs::create_directories(home.audio() / (id + ".wav"));  // the writer cannot open a directory
  const auto saved = save_take(home.folders(), make_take(id), std::vector<float>{0.1f});
  ASSERT_FALSE(saved.ok());
  // The system's error text passes through unchanged, and no metadata file may remain after the
  // audio write fails.
  EXPECT_EQ(saved.error(), "Is a directory");
  EXPECT_FALSE(fs::exists(home.audio() / (id + ".json")));
}

TEST(TakeStore, UnusableDataFolderGivesTheSystemText) {
  TempHome home;
  write_text(home.root() / "file", "x");
  // The data home is a regular file, so no audio directory can exist under it. Every entry point
  // must report the system's text, not one of its own.
  const Folders folders{home.root() / "file", std::nullopt};
  EXPECT_EQ(list_takes(folders, kUser, kSession).error(), "Not a directory");
  EXPECT_EQ(audio_directory_size(folders).error(), "Not a directory");
  EXPECT_EQ(clean_audio_directory(folders).error(), "Not a directory");
  // kUser doubles here as a well-formed take id, so the call gets past the id check and reaches
  // the folder.
  EXPECT_EQ(read_take(folders, kUser, kUser).error(), "Not a directory");
}

TEST(TakeStore, DirectorySizeCountsEveryEntryOnce) {
  TempHome home;
  write_text(home.audio() / "cache-a.audio", std::string(1000, 'a'));
  write_text(home.audio() / "x.json", std::string(24, 'x'));
  fs::create_directory(home.audio() / "sub");
  write_text(home.audio() / "sub" / "deep", std::string(5000, 'd'));
  const auto size = audio_directory_size(home.folders());
  ASSERT_TRUE(size.ok());
  struct stat info {};
  ::lstat((home.audio() / "sub").c_str(), &info);
  // Only direct entries count: 1000 + 24 bytes of files plus the subdirectory's own lstat size.
  // The 5000 bytes inside it are not added.
  EXPECT_EQ(*size, 1024u + static_cast<std::uint64_t>(info.st_size));
}

TEST(TakeStore, StartUpCleanUpRemovesOnlyStaleFiles) {
  TempHome home;
  const auto dir = home.audio();
  using namespace std::chrono_literals;
  struct Case {
    std::string name;
    std::chrono::seconds age;
    bool kept;
  };
  const std::string with_metadata = "5f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";
  write_text(dir / (with_metadata + ".json"), take_json_text(make_take(with_metadata)));
  // A bare UUID .wav without metadata goes once it is between 30 minutes and 2 hours old, braced
  // upper-case names included, and a cache .audio file goes between 23 and 25 hours. The other
  // names are kept at every age tried.
  const std::vector<Case> cases = {
      {"6f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.wav", 30min, true},
      {"7f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.wav", 2h, false},
      {"{8F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B}.wav", 2h, false},
      {with_metadata + ".wav", 48h, true},
      {"not-a-uuid.wav", 48h, true},
      {"7f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.WAV", 48h, true},
      {"cache-9f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.audio", 23h, true},
      {"cache-af8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b.audio", 25h, false},
      {"cache-from-the-future.audio", -48h, true},
      {"other.bin", 48h, true},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const auto& c : cases) {
    write_text(dir / c.name, "x");
    // Age is set through the modification time, and a negative age puts that time in the future.
    fs::last_write_time(dir / c.name, now - c.age);
  }
  ASSERT_TRUE(clean_audio_directory(home.folders()).ok());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
}

TEST(TakeJson, ParsingChecksKeysTypesAndRanges) {
  const std::string valid =
      R"({"createdAtMs":0,"id":"i","userId":"u","sessionId":"s","lineId":"l",)"
      R"("durationSamples":18446744073709551615,"songStartSample":-9223372036854775808,)"
      R"("latencyOffsetSamples":9223372036854775807,"extra":[1]})";
  // The largest u64 and both i64 extremes must pass intact, and an unknown extra key is tolerated.
  const auto take = parse_take_json(valid);
  ASSERT_TRUE(take.has_value());
  EXPECT_EQ(take->duration_samples, 18446744073709551615u);
  EXPECT_EQ(take->song_start_sample, INT64_MIN);
  EXPECT_EQ(take->latency_offset_samples, INT64_MAX);

  // Replaces the first occurrence of a fragment, so each refused text differs from the valid one
  // in a single spot.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = valid;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Refused: a missing key, a negative, fractional or quoted time, each integer bound crossed by
  // one, a null or wrongly typed string field, a non-object, empty input and trailing bytes.
  const std::vector<std::string> refused = {
      replaced(R"("createdAtMs":0,)", ""),
      replaced(R"("createdAtMs":0)", R"("createdAtMs":-1)"),
      replaced(R"("createdAtMs":0)", R"("createdAtMs":1.0)"),
      replaced(R"("createdAtMs":0)", R"("createdAtMs":"0")"),
      replaced("18446744073709551615", "18446744073709551616"),
      replaced("-9223372036854775808", "-9223372036854775809"),
      replaced("9223372036854775807", "9223372036854775808"),
      replaced(R"("id":"i")", R"("id":null)"),
      replaced(R"("lineId":"l")", R"("lineId":7)"),
      "[]",
      "",
      valid + "x",
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_take_json(text).has_value()) << text;
}

}  // namespace
}  // namespace lyrafold
