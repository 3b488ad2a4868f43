/*
 * Performs blocking HTTP requests on a single reused libcurl handle. Every call builds its header
 * list, resets the handle with Handle::reset, sets its own body and write callbacks, and ends in
 * Handle::perform, which turns a transport error into a failure and otherwise returns the status
 * and collected body. download() routes body bytes with DownloadSink by the response status, and
 * upload() streams a file through curl's default reader.
 */
#include "worker/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>

namespace lyrafold::worker {

namespace {

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

Slist header_list(const std::vector<std::string>& headers) {
  curl_slist* list = nullptr;
  // With no headers the list stays null, and curl then sends no custom headers.
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  return Slist(list);
}

std::size_t to_string(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  // Returning the full byte count tells curl the chunk was taken; any other value aborts the
  // transfer.
  return size * count;
}

// The body of a successful answer goes to the file, anything else into the response text.
struct DownloadSink {
  CURL* curl;
  std::ofstream* file;
  std::string* error_body;
};

std::size_t to_sink(char* data, std::size_t size, std::size_t count, void* target) {
  auto* sink = static_cast<DownloadSink*>(target);
  long status = 0;
  // The status line is parsed before any body data arrives, so each chunk can be routed by it.
  curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) {
    sink->file->write(data, static_cast<std::streamsize>(size * count));
    // A failed file write returns 0, which makes curl abort the transfer and perform() report an
    // error.
    return *sink->file ? size * count : 0;
  }
  sink->error_body->append(data, size * count);
  return size * count;
}

}  // namespace

struct HttpClient::Handle {
  // One handle serves all of this client's requests, so it also keeps curl's connection cache
  // between them.
  CURL* curl = curl_easy_init();
  long timeout;
  explicit Handle(long t) : timeout(t) {}
  ~Handle() { curl_easy_cleanup(curl); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void reset(std::string_view method, const std::string& url, curl_slist* headers) {
    // Clears every option of the previous request, including callbacks and upload settings, before
    // the new ones are set.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // NOSIGNAL keeps curl from using signals for its timeouts, as a multithreaded process needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  }

  // Runs the request and hands over `response`, into which the write callback collected.
  Result<HttpResponse> perform(HttpResponse& response) {
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
      return fail(std::string("Der Server ist nicht erreichbar: ") + curl_easy_strerror(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return std::move(response);
  }
};

HttpClient::HttpClient(long timeout_seconds) : handle_(std::make_unique<Handle>(timeout_seconds)) {}
HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(std::string_view method, const std::string& url,
                                      const std::vector<std::string>& headers,
                                      std::string_view body) {
  // The header list must live until perform() returns, and holding it here until the end of the
  // call ensures that.
  Slist list = header_list(headers);
  handle_->reset(method, url, list.get());
  HttpResponse response;
  CURL* curl = handle_->curl;
  if (method != "GET" && method != "HEAD") {
    // POSTFIELDS points at body without copying it, so body must stay valid until perform()
    // returns within this call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  return handle_->perform(response);
}

Result<HttpResponse> HttpClient::download(const std::string& url,
                                          const std::vector<std::string>& headers,
                                          const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return fail("Die Arbeitsdatei kann nicht angelegt werden: " + file.string());
  Slist list = header_list(headers);
  handle_->reset("GET", url, list.get());
  HttpResponse response;
  DownloadSink sink{handle_->curl, &out, &response.body};
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEFUNCTION, to_sink);
  curl_easy_setopt(handle_->curl, CURLOPT_WRITEDATA, &sink);
  auto done = handle_->perform(response);
  // Closing flushes the stream, and a failure there turns an otherwise successful transfer into an
  // error.
  out.close();
  if (done && !out) return fail("Die Arbeitsdatei kann nicht geschrieben werden: " + file.string());
  return done;
}

Result<HttpResponse> HttpClient::upload(std::string_view method, const std::string& url,
                                        const std::vector<std::string>& headers,
                                        const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  File in(std::fopen(file.c_str(), "rb"));
  // The size announced to curl comes from file_size, so both it and the open must succeed.
  if (ec || !in) return fail("Die Arbeitsdatei kann nicht gelesen werden: " + file.string());
  Slist list = header_list(headers);
  handle_->reset(method, url, list.get());
  HttpResponse response;
  CURL* curl = handle_->curl;
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READDATA, in.get());  // the default reader fread()s it
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  return handle_->perform(response);
}

}  // namespace lyrafold::worker
