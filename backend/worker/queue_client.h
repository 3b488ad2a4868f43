#pragma once
// The backend as the worker sees it: the job queue procedures and the storage API, called over
// the public HTTP interfaces with the service-role key (a hosted Supabase or the devstack).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"
#include "worker/http_client.h"

namespace lyrafold::worker {

struct Backend {
  std::string url;  // origin, no trailing slash
  std::string service_key;
};

inline constexpr std::string_view kSongJob = "process_song";
inline constexpr std::string_view kMixJob = "mix";

struct ClaimedJob {
  std::string id;
  std::string kind;        // kSongJob or kMixJob
  std::string song_id;     // song jobs
  std::string session_id;  // mix jobs
  int attempts = 0;
  Json params;  // mix jobs: settings and the frozen take ids
};

struct SongRow {
  std::string id;
  std::string group_id;
  std::string title;
  std::string artist;
  std::string original_path;
  std::string instrumental_path;  // empty until processed
  std::string vocals_path;        // empty for songs without a vocal guide
};

struct SessionRow {
  std::string id;
  std::string group_id;
  std::string song_id;
  std::string title;
  std::string artist;
};

struct TakeRow {
  std::string id;
  std::string user_id;
  std::string line_id;
  std::string part;
  std::int64_t start_sample = 0;
  std::string storage_path;
};

struct PlayerRow {
  std::string user_id;
  std::string part;
  std::string display_name;
};

struct FinishedMix {
  std::int64_t duration_ms = 0;
  std::string wav_path;
  std::string mp3_path;
};

// What a download found: the object, or no object under that name.
enum class Fetched { file, missing };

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

  // The oldest queued job of either kind.
  Result<std::optional<ClaimedJob>> claim_job(std::chrono::seconds lease);
  Status report_progress(const std::string& job, int percent);
  Status finish_song(const std::string& job, const FinishedSong& result);
  Status finish_mix(const std::string& job, const FinishedMix& result);
  Status fail(const std::string& job, const std::string& message);
  Status release(const std::string& job);

  Result<SongRow> song(const std::string& song_id);
  Result<SessionRow> session(const std::string& session_id);
  // The session's frozen chart.
  Result<Json> session_chart(const std::string& session_id);
  // Every take of the session (all attempts; the job's params say which count).
  Result<std::vector<TakeRow>> session_takes(const std::string& session_id);
  Result<std::vector<PlayerRow>> session_players(const std::string& session_id);

  // A missing object is an error here; fetch() tells it apart.
  Status download(const std::string& bucket, const std::string& path,
                  const std::filesystem::path& file);
  Result<Fetched> fetch(const std::string& bucket, const std::string& path,
                        const std::filesystem::path& file);
  // Upserts: a repeated run overwrites what an earlier attempt left.
  Status upload(const std::string& bucket, const std::string& path,
                const std::filesystem::path& file, const std::string& content_type);
  Status upload_text(const std::string& bucket, const std::string& path, const std::string& text,
                     const std::string& content_type);

 private:
  Result<HttpResponse> rpc(const std::string& name, const Json& args);
  // The rows a REST query (table?select=…&filters) answers with.
  Result<Json> rows(const std::string& query);
  std::vector<std::string> headers(const std::string& content_type = "application/json") const;
  std::string object_url(const std::string& bucket, const std::string& path) const;

  Backend backend_;
  std::string worker_;
  HttpClient http_;
};

// The German message of an error answer ({"message": ...} of REST and storage), else the status.
std::string answer_error(const HttpResponse& response);

}  // namespace lyrafold::worker
