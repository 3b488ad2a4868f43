#pragma once
// A blocking HTTP client over one libcurl handle (one per job thread).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lyrafold::worker {

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(long timeout_seconds = 600);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A transport failure is an error; any HTTP status is a response.
  Result<HttpResponse> send(std::string_view method, const std::string& url,
                            const std::vector<std::string>& headers, std::string_view body);
  // The body of a 2xx answer goes to `file`; other answers keep theirs in the response.
  Result<HttpResponse> download(const std::string& url, const std::vector<std::string>& headers,
                                const std::filesystem::path& file);
  // Streams `file` as the request body.
  Result<HttpResponse> upload(std::string_view method, const std::string& url,
                              const std::vector<std::string>& headers,
                              const std::filesystem::path& file);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace lyrafold::worker
