#pragma once
// One libcurl easy handle, cleaned up when it goes, and libcurl's one-time set-up.

#include <curl/curl.h>

#include <memory>

namespace lyrafold {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

inline bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace lyrafold
