/*
 * audio_export checks the id and format, then reads the cached file path of a prepared mix under
 * the guarded lock. It makes sure the downloads folder exists, creates a new file there under a
 * random name and copies the cache into it. PendingFile ties the new file's fate to the outcome:
 * any return before keep() removes it.
 */
#include "audio/mix_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "audio/export_title.h"
#include "audio/store_files.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBadFormat = "Ungültiges Exportformat.";
constexpr const char* kNotPrepared = "Audio bitte zuerst laden.";
constexpr const char* kNoDownloads = "Download-Ordner nicht verfügbar.";
constexpr const char* kCannotCreate = "Download-Datei kann nicht angelegt werden.";
constexpr const char* kCopyFailed = "Nicht genug Platz für den Download.";

// Copies in 256 KiB chunks and retries reads interrupted by signals. The target's close status is
// the final result.
Status copy_into(const fs::path& source, FileHandle& target) {
  // The cache entry could be anything by now; a FIFO there must not hang the main thread.
  auto opened = open_regular_file(AT_FDCWD, source.c_str());
  if (!opened) return std::move(opened).take_error();
  FileHandle input = std::move(*opened);
  std::array<char, 256 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    if (got == 0) break;
    const auto written = write_all(target.get(), {buffer.data(), static_cast<std::size_t>(got)});
    if (!written) return written;
  }
  return target.close();
}

// The new file goes again unless the export completes, whichever way it ends.
class PendingFile {
 public:
  explicit PendingFile(fs::path path) : path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // The error_code overload of remove keeps the destructor from throwing, and a failed removal is
  // ignored.
  ~PendingFile() {
    std::error_code ignored;
    if (!kept_) fs::remove(path_, ignored);
  }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

Result<std::string> audio_export(AudioState& state, std::string_view id, std::string_view extension,
                                 const std::optional<std::string>& title) {
  const auto canonical = canonical_uuid(id);
  if (!canonical) return fail("Ungültige Audio-ID.");
  if (extension != "wav" && extension != "mp3") return fail(kBadFormat);

  // Copying the path out lets the lock go before the slow copy. An empty outer optional means a
  // broken lock, an empty inner one an id that was never prepared.
  const auto cache = state.prepared.with([&](auto& prepared) -> std::optional<fs::path> {
    const auto entry = prepared.find(*canonical);
    if (entry == prepared.end()) return std::nullopt;
    return entry->second;
  });
  if (!cache) return fail(kPreparedLockBroken);
  if (!*cache) return fail(kNotPrepared);

  if (!state.folders.downloads) return fail(kNoDownloads);
  const fs::path& folder = *state.folders.downloads;
  std::error_code ec;
  // An already existing folder is not an error here.
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());

  // The random id keeps repeated exports of the same title apart.
  const fs::path target = folder / ("Lyrafold-" + export_title(title) + "-" + new_uuid_v4() + "." +
                                    std::string(extension));
  auto file = create_exclusive(target);
  if (!file) return fail(kCannotCreate);
  // PendingFile exists only after creation succeeded, so a failed creation removes nothing at that
  // path.
  PendingFile pending(target);
  // Every copy failure is reported with the space message, and pending then removes the partial
  // file.
  if (!copy_into(**cache, *file)) return fail(kCopyFailed);
  auto answer = path_text(target);
  // keep() comes last, so the file stays only once the answer is ready.
  pending.keep();
  return answer;
}

}  // namespace lyrafold
