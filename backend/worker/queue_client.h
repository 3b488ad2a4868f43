#pragma once
// The backend as the worker sees it: the job queue procedures and the storage API, called over
// the public HTTP interfaces with the service-role key (a hosted Supabase or the devstack).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/json.h"
#include "support/result.h"
#include "worker/http_client.h"

namespace lyrafold::worker {

struct Backend {
  std::string url;  // origin, no trailing slash
  std::string service_key;
};

struct ClaimedJob {
  std::string id;
  std::string song_id;
  int attempts = 0;
};

struct SongRow {
  std::string id;
  std::string group_id;
  std::string title;
  std::string artist;
  std::string original_path;
};

struct FinishedSong {
  std::int64_t duration_ms = 0;
  std::string instrumental_path;
  std::optional<std::string> vocals_path;
  std::string chart_path;
  Json chart;
};

class QueueClient {
 public:
  QueueClient(Backend backend, std::string worker)
      : backend_(std::move(backend)), worker_(std::move(worker)) {}

  const std::string& worker() const { return worker_; }

  Result<std::optional<ClaimedJob>> claim_song_job(std::chrono::seconds lease);
  Status report_progress(const std::string& job, int percent);
  Status finish_song(const std::string& job, const FinishedSong& result);
  Status fail(const std::string& job, const std::string& message);
  Status release(const std::string& job);

  Result<SongRow> song(const std::string& song_id);
  Status download(const std::string& bucket, const std::string& path,
                  const std::filesystem::path& file);
  // Upserts: a repeated run overwrites what an earlier attempt left.
  Status upload(const std::string& bucket, const std::string& path,
                const std::filesystem::path& file, const std::string& content_type);
  Status upload_text(const std::string& bucket, const std::string& path, const std::string& text,
                     const std::string& content_type);

 private:
  Result<HttpResponse> rpc(const std::string& name, const Json& args);
  std::vector<std::string> headers(const std::string& content_type = "application/json") const;
  std::string object_url(const std::string& bucket, const std::string& path) const;

  Backend backend_;
  std::string worker_;
  HttpClient http_;
};

// The German message of an error answer ({"message": ...} of REST and storage), else the status.
std::string answer_error(const HttpResponse& response);

}  // namespace lyrafold::worker
