/*
 * Checks the format and size, makes sure the downloads folder exists, then writes the text to a
 * new file and answers its full path. Because the name ends in a fresh random id, repeated exports
 * of the same title get separate files.
 */
#include "audio/text_export.h"

#include <system_error>

#include "audio/export_title.h"
#include "audio/store_files.h"
#include "support/uuid.h"

namespace lyrafold {

namespace fs = std::filesystem;

Result<std::string> text_export(const AudioState& state, std::string_view text,
                                std::string_view extension,
                                const std::optional<std::string>& title) {
  if (extension != "lrc" && extension != "txt") return fail("Ungültiges Exportformat.");
  // Size is checked before anything touches the disk.
  if (text.size() > kTextExportLimit) return fail("Die Datei ist zu groß für den Export.");
  if (!state.folders.downloads) return fail("Download-Ordner nicht verfügbar.");
  const fs::path& folder = *state.folders.downloads;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());

  const fs::path target = folder / ("Lyrafold-" + export_title(title) + "-" + new_uuid_v4() + "." +
                                    std::string(extension));
  auto file = create_exclusive(target);
  if (!file) return fail("Download-Datei kann nicht angelegt werden.");
  Status written = write_all(file->get(), text);
  if (written) written = file->close();
  // A failed write or close removes the partial file and is reported as a lack of space.
  if (!written) {
    fs::remove(target, ec);
    return fail("Nicht genug Platz für den Download.");
  }
  return path_text(target);
}

}  // namespace lyrafold
