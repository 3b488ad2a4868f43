/*
 * Tests audio_export, which copies a prepared mix's cached audio into the downloads folder under a
 * name built by export_title, along with export_title itself. PreparedMix gives each test a
 * temporary home with one cache file registered under kMixId in AudioState::prepared. Refusal
 * tests check the exact message text and that the downloads folder stays empty. Several tests
 * build their own AudioState from hand-made Folders so the downloads target can be missing, a path
 * through a regular file, procfs or a non-UTF-8 name.
 */
#include "audio/mix_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "../fifo_deadline.h"
#include "audio/export_title.h"
#include "temp_home.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMixId = "0f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b";

// Uses the error_code overload, so a missing folder yields an empty list instead of throwing.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) out.push_back(entry.path());
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Member order matters: state and cache are initialised from home, which must be built first.
struct PreparedMix {
  TempHome home;
  AudioState state{home.folders()};
  fs::path cache = home.audio() / (std::string("cache-") + kMixId + ".audio");

  PreparedMix() {
    // 600 000 bytes plus a tail, so an export that copies only part of the file fails the
    // byte-for-byte comparison.
    std::ofstream(cache, std::ios::binary) << std::string(600'000, 'm') << "end";
    state.prepared.with([&](auto& prepared) { prepared[kMixId] = cache; });
  }
};

TEST(ExportTitle, KeepsLettersAndNumbersOnly) {
  struct Case {
    std::optional<std::string> title;
    std::string expected;
  };
  // The third and fourth cases show the 50-character cut happens before trimming: two spaces plus
  // 60 'b' cut to 50 leaves 48 'b' once the spaces go.
  const std::vector<Case> cases = {
      {"Rock/Pop: Live! 2024", "RockPop Live 2024"},
      {"  Café Ünïcödé 東京 ١٢٣ Ⅻ  ", "Café Ünïcödé 東京 ١٢٣ Ⅻ"},
      {std::string(80, 'a'), std::string(50, 'a')},
      {"  " + std::string(60, 'b'), std::string(48, 'b')},
      {"a_b-c\t\nd\\e..f", "a_b-cdef"},
      {"!?.:/\\<>|*\"", "Mix"},
      {"   ", "Mix"},
      {"", "Mix"},
      {std::nullopt, "Mix"},
      {"emoji \xF0\x9F\x8E\xA4 ok", "emoji  ok"},
      {"bad \xFF\xFE bytes", "bad  bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_title(c.title), c.expected) << *c.title;
}

TEST(MixExport, TwoExportsMakeTwoCompleteCopies) {
  PreparedMix mix;
  const auto first = audio_export(mix.state, kMixId, "wav", "Unser Lied");
  // The braced upper-case spelling of kMixId still finds the same prepared cache.
  const auto second =
      audio_export(mix.state, "{0F8B6A2E-1C3D-4E5F-8A9B-0C1D2E3F4A5B}", "mp3", std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  // Expected name: Lyrafold, the cleaned title or Mix, a random version-4 UUID, then the
  // extension.
  const std::regex name(R"(Lyrafold-(Unser Lied|Mix)-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-)"
                        R"([89ab][0-9a-f]{3}-[0-9a-f]{12}\.(wav|mp3))");
  for (const auto& path : {*first, *second}) {
    EXPECT_EQ(fs::path(path).parent_path(), *mix.state.folders.downloads);
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), name)) << path;
    EXPECT_EQ(read_all(path), read_all(mix.cache));
  }
  // The random UUID in the name keeps a second export from overwriting the first.
  EXPECT_NE(*first, *second);
  // The cache must remain registered and on disk after copying.
  EXPECT_TRUE(fs::exists(mix.cache)) << "exporting does not release the audio";
}

TEST(MixExport, RefusalsGiveTheirMessagesAndWriteNothing) {
  PreparedMix mix;
  struct Case {
    std::string id, extension, message;
  };
  // Extensions are matched exactly: upper case, a leading dot or an unlisted format are refused.
  const std::vector<Case> cases = {
      {"mix", "wav", "Ungültige Audio-ID."},
      {kMixId, "WAV", "Ungültiges Exportformat."},
      {kMixId, ".wav", "Ungültiges Exportformat."},
      {kMixId, "flac", "Ungültiges Exportformat."},
      {"1f8b6a2e-1c3d-4e5f-8a9b-0c1d2e3f4a5b", "wav", "Audio bitte zuerst laden."},
  };
  for (const auto& c : cases) {
    const auto exported = audio_export(mix.state, c.id, c.extension, "t");
    ASSERT_FALSE(exported.ok()) << c.id << " " << c.extension;
    EXPECT_EQ(exported.error(), c.message);
  }
  EXPECT_TRUE(files_in(*mix.state.folders.downloads).empty());

  AudioState no_downloads(Folders{mix.home.root() / "data", std::nullopt});
  no_downloads.prepared.with([&](auto& prepared) { prepared[kMixId] = mix.cache; });
  EXPECT_EQ(audio_export(no_downloads, kMixId, "wav", "t").error(),
            "Download-Ordner nicht verfügbar.");

  // A regular file named blocked makes blocked/dl impossible to create; the system's error text is
  // passed through unchanged.
  std::ofstream(mix.home.root() / "blocked") << "x";
  AudioState blocked(Folders{mix.home.root() / "data", mix.home.root() / "blocked" / "dl"});
  blocked.prepared.with([&](auto& prepared) { prepared[kMixId] = mix.cache; });
  EXPECT_EQ(audio_export(blocked, kMixId, "wav", "t").error(), "Not a directory");

  // The exception does not escape this call; afterwards audio_export reports the store as locked.
  mix.state.prepared.with([](auto&) { throw std::runtime_error("holder failed"); });
  EXPECT_EQ(audio_export(mix.state, kMixId, "wav", "t").error(), "Audio-Speicher gesperrt.");
}

TEST(MixExport, VanishedCacheFileLeavesNoPartialFile) {
  PreparedMix mix;
  // A missing source is reported with the not-enough-space message.
  fs::remove(mix.cache);
  const auto exported = audio_export(mix.state, kMixId, "wav", "t");
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), "Nicht genug Platz für den Download.");
  EXPECT_TRUE(files_in(*mix.state.folders.downloads).empty());
}

TEST(MixExport, FifoInPlaceOfTheCacheFileIsRefusedAtOnceAndLeavesNoFile) {
  PreparedMix mix;
  fs::remove(mix.cache);
  ASSERT_EQ(::mkfifo(mix.cache.c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer; an empty result means the export blocked.
  const auto exported =
      call_without_blocking(mix.cache, [&] { return audio_export(mix.state, kMixId, "wav", "t"); });
  ASSERT_TRUE(exported.has_value()) << "the export waited for a writer";
  ASSERT_FALSE(exported->ok());
  EXPECT_EQ(exported->error(), "Nicht genug Platz für den Download.");
  EXPECT_TRUE(files_in(*mix.state.folders.downloads).empty());
}

TEST(MixExport, FolderThatTakesNoFilesGivesTheCreateMessage) {
  PreparedMix mix;
  // procfs refuses new files even to root, unlike a folder without write permission.
  AudioState proc(Folders{mix.home.root() / "data", fs::path("/proc")});
  proc.prepared.with([&](auto& prepared) { prepared[kMixId] = mix.cache; });
  EXPECT_EQ(audio_export(proc, kMixId, "wav", "t").error(),
            "Download-Datei kann nicht angelegt werden.");
}

TEST(MixExport, PathBytesThatAreNoUtf8AreReplaced) {
  PreparedMix mix;
  AudioState odd(Folders{mix.home.root() / "data", mix.home.root() / "Dl\xFF"});
  odd.prepared.with([&](auto& prepared) { prepared[kMixId] = mix.cache; });
  const auto exported = audio_export(odd, kMixId, "mp3", "t");
  ASSERT_TRUE(exported.ok()) << exported.error();
  // The returned path shows the 0xFF byte as U+FFFD, but the file is written in the folder with
  // the real byte.
  EXPECT_NE(exported->find("Dl\xEF\xBF\xBD/Lyrafold-t-"), std::string::npos) << *exported;
  EXPECT_EQ(files_in(mix.home.root() / "Dl\xFF").size(), 1u);
}

}  // namespace
}  // namespace lyrafold
