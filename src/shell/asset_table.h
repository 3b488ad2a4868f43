#pragma once
// The built UI, compiled into the executable: Brotli-compressed files keyed by absolute path.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lyrafold {

struct AssetEntry {
  std::string_view path;  // absolute, e.g. "/assets/index-3f2a1c.js"
  std::span<const std::uint8_t> brotli;
};

using AssetTable = std::span<const AssetEntry>;

// The table generated from ui/dist at build time (tools/asset-table).
AssetTable embedded_assets();

using DebugLog = std::function<void(std::string_view)>;

// The entry for a requested path: trailing and leading "/" dropped, empty means "index.html";
// a missing path falls back to path + ".html", path + "/index.html", then "index.html", each
// step noted in `log`. Null only when the table has no start document either.
const AssetEntry* resolve_asset(AssetTable table, std::string_view request_path,
                                const DebugLog& log);

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry);

// Exact types: module scripts refuse to load under a generic one.
std::string_view mime_type_for(std::string_view path);

}  // namespace lyrafold
