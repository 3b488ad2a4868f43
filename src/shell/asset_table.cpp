/*
 * Looks up embedded UI files by request path with a chain of fallbacks, inflates their Brotli data
 * into a byte vector and names a MIME type from the extension. resolve_asset normalises the path
 * and searches the table through find_entry; the scheme handler then calls decompress_asset on the
 * entry and mime_type_for on the entry's own path, not the requested one.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace lyrafold {
namespace {

// Linear scan. An entry matches only when its path is exactly "/" plus relative_path; the size
// test runs first, so front() is never read on an empty path.
const AssetEntry* find_entry(AssetTable table, std::string_view relative_path) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const AssetEntry& entry) {
    return entry.path.size() == relative_path.size() + 1 && entry.path.front() == '/' &&
           entry.path.substr(1) == relative_path;
  });
  return found == table.end() ? nullptr : &*found;
}

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "/a.b/c" has no extension, while
  // "/x/file." yields an empty one.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

const AssetEntry* resolve_asset(AssetTable table, std::string_view request_path,
                                const DebugLog& log) {
  std::string_view path = request_path;
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Only one slash is stripped at each end, so "//" becomes "" and serves index.html, while
  // "/about/" is looked up as "about".
  const std::string wanted = path.empty() ? std::string("index.html") : std::string(path);
  if (const auto* entry = find_entry(table, wanted)) return entry;

  const std::array<std::string, 3> fallbacks{wanted + ".html", wanted + "/index.html",
                                             "index.html"};
  // Each log line names the path that just failed: for "about" it notes about before about.html,
  // then about.html before about/index.html, then about/index.html before index.html.
  std::string missing = wanted;
  for (const auto& candidate : fallbacks) {
    if (log) log("asset " + missing + " not embedded, trying " + candidate);
    if (const auto* entry = find_entry(table, candidate)) return entry;
    missing = candidate;
  }
  return nullptr;
}

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry) {
  using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                  &BrotliDecoderDestroyInstance);
  if (!decoder) return fail("Brotli-Decoder konnte nicht angelegt werden.");

  std::vector<std::uint8_t> out;
  // Output goes through a 64 KiB buffer. A 150 KiB file takes two NEEDS_MORE_OUTPUT rounds of 64
  // KiB each and finishes with 22 KiB in the third.
  std::array<std::uint8_t, 64 * 1024> chunk{};
  std::size_t available_in = entry.brotli.size();
  const std::uint8_t* next_in = entry.brotli.data();
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                     &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    if (state == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input is handed over at once, so NEEDS_MORE_INPUT means truncated data and is reported
    // as damage, as is a decoder error.
    return fail("Eingebettete Datei " + std::string(entry.path) + " ist beschädigt.");
  }
}

std::string_view mime_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr std::array<Type, 17> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  // The extension is lowercased first, so "/Logo.PNG" matches "png"; no extension or an unknown
  // one gives application/octet-stream.
  std::string extension(extension_of(path));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& type : kTypes)
    if (type.extension == extension) return type.mime;
  return "application/octet-stream";
}

}  // namespace lyrafold
