/*
 * Builds small asset tables from text compressed with Brotli at test time, then checks the asset
 * functions. resolve_asset is checked for its lookup and fallback chain, decompress_asset for its
 * round trip and its report on damaged data, mime_type_for for its choice by extension, and
 * content_security_policy for its exact output string. Each Fixture holds the compressed blobs
 * next to the entries built from them.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/asset_table.h"
#include "shell/csp.h"

namespace lyrafold {
namespace {

std::vector<std::uint8_t> brotli(std::string_view text) {
  // The buffer gets the encoder's worst-case size plus slack. size goes in as that capacity and
  // comes back as the number of bytes written, and the resize below keeps only those.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<std::vector<std::uint8_t>> blobs;
  std::vector<AssetEntry> entries;

  void add(std::string_view path, std::string_view text) {
    blobs.push_back(brotli(text));
    // Each entry is built from the blob just pushed, so blobs and entries stay index-aligned.
    entries.push_back(AssetEntry{path, blobs.back()});
  }
};

Fixture ui_fixture() {
  Fixture f;
  // Eight reserved slots mean the four adds below never reallocate blobs, so the blob each entry
  // was built from stays where it was.
  f.blobs.reserve(8);
  f.add("/index.html", "<!doctype html><div id=root></div>");
  f.add("/assets/index-1a2b3c.js", "console.log(1)");
  f.add("/help.html", "help");
  f.add("/guide/index.html", "guide");
  return f;
}

std::string text_of(const AssetEntry& entry) {
  const auto bytes = decompress_asset(entry);
  EXPECT_TRUE(bytes.ok());
  return std::string(bytes->begin(), bytes->end());
}

TEST(AssetTable, PathsAndTheFallbackChain) {
  const auto f = ui_fixture();
  struct Case {
    const char* request;
    const char* served;
    std::vector<std::string> log;
  };
  // A leading slash is optional and a trailing slash is dropped. A miss then tries NAME.html,
  // NAME/index.html and finally index.html, logging one line per miss. For example, "/sessions"
  // misses three times and lands on /index.html with three log lines, while "/help" stops at the
  // first fallback.
  const std::vector<Case> cases = {
      {"", "/index.html", {}},
      {"/", "/index.html", {}},
      {"/index.html", "/index.html", {}},
      {"/assets/index-1a2b3c.js", "/assets/index-1a2b3c.js", {}},
      {"/assets/index-1a2b3c.js/", "/assets/index-1a2b3c.js", {}},
      {"assets/index-1a2b3c.js", "/assets/index-1a2b3c.js", {}},
      {"/help", "/help.html", {"asset help not embedded, trying help.html"}},
      {"/guide/",
       "/guide/index.html",
       {"asset guide not embedded, trying guide.html",
        "asset guide.html not embedded, trying guide/index.html"}},
      {"/sessions",
       "/index.html",
       {"asset sessions not embedded, trying sessions.html",
        "asset sessions.html not embedded, trying sessions/index.html",
        "asset sessions/index.html not embedded, trying index.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::vector<std::string> log;
    const auto* entry =
        resolve_asset(f.entries, c.request, [&](std::string_view line) { log.emplace_back(line); });
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, c.served);
    EXPECT_EQ(log, c.log);
  }
  // A null logger is accepted, and the entry it resolves to decompresses to its original text.
  EXPECT_EQ(text_of(*resolve_asset(f.entries, "/guide", nullptr)), "guide");
}

// Without /index.html there is nothing at the end of the fallback chain, so an unknown path
// resolves to null, while an exact path still resolves.
TEST(AssetTable, WithoutStartDocumentNothingIsServed) {
  Fixture f;
  f.add("/assets/a.js", "x");
  EXPECT_EQ(resolve_asset(f.entries, "/missing", nullptr), nullptr);
  EXPECT_NE(resolve_asset(f.entries, "/assets/a.js", nullptr), nullptr);
}

TEST(AssetTable, DecompressesToTheSameBytesAndReportsDamage) {
  std::string big;
  // Each of the 20000 numbers is i*7919 mod 1000003 (i=2 gives 15838), joined by commas into one
  // long text.
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 1000003) + ",";
  Fixture f;
  f.add("/big.js", big);
  EXPECT_EQ(text_of(f.entries[0]), big);

  auto damaged = f.blobs[0];
  // Cutting the compressed bytes in half truncates the stream, and decompression must fail with a
  // sentence that names the asset's path.
  damaged.resize(damaged.size() / 2);
  const auto result = decompress_asset(AssetEntry{"/big.js", damaged});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Eingebettete Datei /big.js ist beschädigt.");
}

TEST(AssetTable, MimeTypes) {
  // The extension is matched without regard to case ("SVG"). A path with no extension gets
  // application/octet-stream, and so does "/dir.v2/file": a dot in a directory name is not the
  // extension.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-1a2b.js", "text/javascript"},
      {"/assets/x.mjs", "text/javascript"},
      {"/assets/index-9f.css", "text/css"},
      {"/assets/logo.SVG", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/font.woff2", "font/woff2"},
      {"/app-config.json", "application/json"},
      {"/assets/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

TEST(SecurityPolicy, EveryDirectiveWithTheAppOriginAndLocalBackends) {
  // The whole string is compared exactly, so any change in directive order, spacing or listed
  // sources fails this test.
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; "
            "connect-src 'self' lyrafold://app https: wss: "
            "http://127.0.0.1:54321 http://localhost:54321 ws://127.0.0.1:54321 "
            "ws://localhost:54321 http://127.0.0.1:55421 http://localhost:55421 "
            "ws://127.0.0.1:55421 ws://localhost:55421; "
            "img-src 'self' lyrafold://app data:; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; "
            "object-src 'none'; "
            "base-uri 'self'");
}

}  // namespace
}  // namespace lyrafold
