#include "audio/download_cache.h"

#include "audio/address_policy.h"
#include "audio/curl_handle.h"
#include "audio/store_files.h"
#include "support/uuid.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoClient = "Download nicht verfügbar.";
constexpr const char* kInterrupted = "Audio-Download unterbrochen.";
constexpr const char* kExpired = "Audio-Link abgelaufen. Bitte erneut laden.";
constexpr const char* kTooLarge = "Audio-Datei zu groß.";
constexpr const char* kCacheNotCreated = "Audio-Cache kann nicht angelegt werden.";
constexpr const char* kNoSpace = "Nicht genug Platz für Audio.";

// Pieces as libcurl hands them over; the only body bytes held in memory at any time.
constexpr long kPieceBytes = 256 * 1024;

// One transfer into one cache file. The file exists only once the response head was accepted
// and is removed again unless the whole body arrived.
class Download {
 public:
  Download(CURL* curl, fs::path path) : curl_(curl), path_(std::move(path)) {}
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download() {
    if (!kept_ && created_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  Status run();

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  bool accept_head();
  bool store(std::string_view piece);

  CURL* curl_;
  fs::path path_;
  FileHandle file_;
  bool created_ = false;
  bool kept_ = false;
  std::uint64_t written_ = 0;
  std::optional<Error> error_;  // why a callback stopped the transfer
};

std::size_t Download::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& download = *static_cast<Download*>(self);
  const std::string_view line(data, size * count);
  // Only the end of the final head counts: informational (1xx) heads come before it, and the
  // trailers of a chunked body end with a blank line too.
  if ((line != "\r\n" && line != "\n") || download.created_) return size * count;
  long status = 0;
  curl_easy_getinfo(download.curl_, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return size * count;
  return download.accept_head() ? size * count : 0;
}

std::size_t Download::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto& download = *static_cast<Download*>(self);
  return download.store({data, size * count}) ? size * count : 0;
}

bool Download::accept_head() {
  long status = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    error_ = fail(kExpired);
    return false;
  }
  curl_off_t declared = -1;
  curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared > static_cast<curl_off_t>(kLargestDownload)) {
    error_ = fail(kTooLarge);
    return false;
  }
  auto file = create_exclusive(path_);
  if (!file) {
    error_ = fail(kCacheNotCreated);
    return false;
  }
  file_ = std::move(*file);
  created_ = true;
  return true;
}

bool Download::store(std::string_view piece) {
  if (!created_) {
    error_ = fail(kInterrupted);
    return false;
  }
  if (written_ + piece.size() > kLargestDownload) {
    error_ = fail(kTooLarge);
    return false;
  }
  if (!write_all(file_.get(), piece)) {
    error_ = fail(kNoSpace);
    return false;
  }
  written_ += piece.size();
  return true;
}

Status Download::run() {
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Download::on_header);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Download::on_body);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  const CURLcode result = curl_easy_perform(curl_);
  if (error_) return std::move(*error_);
  if (result != CURLE_OK || !created_) return fail(kInterrupted);
  if (!file_.close()) return fail(kNoSpace);  // a delayed write error shows at close
  kept_ = true;
  return {};
}

// Redirects off, only the scheme the address policy allowed, the whole transfer bounded in time.
Result<CurlHandle> make_client(const Url& address, const PrepareOptions& options) {
  if (!curl_ready()) return fail(kNoClient);
  CurlHandle curl(curl_easy_init());
  if (!curl) return fail(kNoClient);
  const std::string href = address.href();
  bool ok =
      curl_easy_setopt(curl.get(), CURLOPT_URL, href.c_str()) == CURLE_OK &&
      curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, address.scheme.c_str()) == CURLE_OK &&
      curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                       static_cast<long>(options.time_limit.count())) == CURLE_OK &&
      curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, kPieceBytes) == CURLE_OK &&
      // The href is already normalised; curl must not reinterpret its dot segments.
      curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L) == CURLE_OK;
  if (ok && options.ca_file)
    ok = curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.ca_file->c_str()) == CURLE_OK;
  if (!ok) return fail(kNoClient);
  return curl;
}

}  // namespace

Result<std::string> audio_prepare(AudioState& state, std::string_view url, std::string_view origin,
                                  const PrepareOptions& options) {
  const auto address = allowed_audio_address(url, origin);
  if (!address) return fail(address.error());
  const auto directory = audio_directory(state.folders);
  if (!directory) return fail(directory.error());
  const std::string id = new_uuid_v4();
  const fs::path cache = *directory / ("cache-" + id + ".audio");

  auto curl = make_client(*address, options);
  if (!curl) return fail(curl.error());
  Download download(curl->get(), cache);
  if (auto done = download.run(); !done) return fail(done.error());

  const bool registered = state.prepared.with([&](auto& prepared) { prepared[id] = cache; });
  if (!registered) {
    // Nobody could ever release it: do not leave 200 MB behind for a day.
    std::error_code ignored;
    fs::remove(cache, ignored);
    return fail(kPreparedLockBroken);
  }
  return id;
}

}  // namespace lyrafold
