/*
 * Tests text_export, which writes lyrics text into the downloads folder under a fresh name and
 * returns the path, along with its refusals.
 */
#include "audio/text_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "temp_home.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The text lands byte for byte in the downloads folder under a new name of its own, whatever the
// title holds.
TEST(TextExport, WritesTheTextIntoTheDownloadsFolder) {
  TempHome home;
  const AudioState state{home.folders()};
  const std::string lrc = "[ti:Für dich]\r\n[00:01.00]Zeile <00:01.00>eins\r\n";
  for (const char* extension : {"lrc", "txt"}) {
    SCOPED_TRACE(extension);
    // The same title is exported twice. Path parts in the title must not leave the downloads
    // folder, and each call must pick its own name.
    auto first = text_export(state, lrc, extension, std::string("../../Für dich"));
    auto second = text_export(state, lrc, extension, std::string("../../Für dich"));
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(*first, *second);
    const fs::path path(*first);
    EXPECT_EQ(path.parent_path(), *home.folders().downloads);
    EXPECT_TRUE(
        std::regex_match(path.filename().string(),
                         std::regex("Lyrafold-Für dich-[0-9a-f-]{36}\\." + std::string(extension))))
        << path;
    EXPECT_EQ(read_all(path), lrc);
  }
}

TEST(TextExport, RefusesWhatItCannotWriteAndLeavesNothing) {
  TempHome home;
  const AudioState state{home.folders()};
  // An unknown format, text one byte over kTextExportLimit and a missing downloads folder each
  // give their own message.
  EXPECT_EQ(text_export(state, "x", "html", std::nullopt).error(), "Ungültiges Exportformat.");
  EXPECT_EQ(text_export(state, std::string(kTextExportLimit + 1, 'x'), "txt", std::nullopt).error(),
            "Die Datei ist zu groß für den Export.");
  const AudioState without{Folders{home.folders().data_home, std::nullopt}};
  EXPECT_EQ(text_export(without, "x", "lrc", std::nullopt).error(),
            "Download-Ordner nicht verfügbar.");
  std::error_code ec;
  // None of these refusals may leave a file behind.
  EXPECT_TRUE(fs::is_empty(*home.folders().downloads, ec) ||
              !fs::exists(*home.folders().downloads));
}

}  // namespace
}  // namespace lyrafold
