/*
 * Wraps the backend for the worker: queue procedures go as JSON POSTs to /rest/v1/rpc/<name>,
 * table reads as GETs to /rest/v1/<query>, and objects move through
 * /storage/v1/object/<bucket>/<path>. Each request carries the same service-key headers. Answers
 * pass through accepted(), which turns a non-2xx status into an error with the backend's own
 * message. Then done() drops the body, or the caller parses JSON rows leniently, so absent members
 * become empty strings or defaults. Calls share no state beyond the origin, key, worker name and
 * HTTP client, and need no particular order.
 */
#include "worker/queue_client.h"

#include <cctype>
#include <exception>
#include <optional>

namespace lyrafold::worker {

namespace {

bool success(const HttpResponse& r) { return r.status >= 200 && r.status < 300; }

// A 2xx answer, or the transport's or the backend's sentence.
Result<HttpResponse> accepted(Result<HttpResponse> response) {
  // A transport failure passes through unchanged; only a received non-2xx answer becomes a new
  // error.
  if (response && !success(*response)) return fail(answer_error(*response));
  return response;
}

Status done(Result<HttpResponse> response) {
  // Keeps only success or failure; the body of a 2xx answer is discarded.
  if (!response) return std::move(response).take_error();
  return {};
}

// Object names are band/song/file.ext; anything outside the unreserved set is escaped.
std::string escape_path(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // The cast keeps bytes of 0x80 and above non-negative, as std::isalnum requires; each byte of
    // a multi-byte UTF-8 character is escaped on its own, e.g. byte 0xC3 becomes %C3.
    const auto c = static_cast<unsigned char>(ch);
    // '/' stays literal so the segments of band/song/file.ext remain separate path levels; a space
    // becomes %20.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first: '&' (0x26) becomes %26, so an id placed in a query filter
      // cannot add another parameter.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string text_member(const Json& row, const char* name) {
  const auto it = row.find(name);
  // Absent and non-string members both read as empty text, so callers test emptiness instead of
  // presence.
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> whole_member(const Json& row, const char* name) {
  const auto it = row.find(name);
  if (it == row.end()) return std::nullopt;
  // A JSON float such as 3.0 is not an integer here and ends up as nullopt.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {  // bigint as text, as some gateways send it
    try {
      std::size_t used = 0;
      const std::string text = it->get<std::string>();
      const long long v = std::stoll(text, &used);
      // The whole text must be consumed: "12x" stops after two characters and is rejected, while
      // overflowing text throws out_of_range and is caught below.
      if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// Storage answers a missing object with 404; older storage servers with 400 and the 404 in the
// body.
bool object_missing(const HttpResponse& r) {
  if (r.status == 404) return true;
  if (r.status != 400) return false;
  // Parsing without exceptions yields a discarded value on bad JSON, which is_object() rejects.
  const Json body = Json::parse(r.body, nullptr, false);
  // statusCode is compared as text, so a numeric 404 in the body reads as empty and does not count
  // as missing.
  return body.is_object() &&
         (text_member(body, "statusCode") == "404" || text_member(body, "error") == "not_found");
}

}  // namespace

std::string answer_error(const HttpResponse& response) {
  const Json body = Json::parse(response.body, nullptr, false);
  // Keys are tried in order and the first non-empty string wins, so "message" beats "error".
  if (body.is_object())
    for (const char* key : {"message", "error_description", "error"})
      if (auto it = body.find(key); it != body.end() && it->is_string() && !it->empty())
        return it->get<std::string>();
  return "Der Server antwortete mit Status " + std::to_string(response.status) + ".";
}

std::vector<std::string> QueueClient::headers(const std::string& content_type) const {
  // The service key goes both as the apikey header and as a Bearer token.
  return {"apikey: " + backend_.service_key, "Authorization: Bearer " + backend_.service_key,
          "Content-Type: " + content_type, "Accept: application/json", "Expect:"};
}

std::string QueueClient::object_url(const std::string& bucket, const std::string& path) const {
  return backend_.url + "/storage/v1/object/" + bucket + "/" + escape_path(path);
}

// Every procedure takes its arguments as one JSON object in the body, with the default JSON
// content type.
Result<HttpResponse> QueueClient::rpc(const std::string& name, const Json& args) {
  return accepted(
      http_.send("POST", backend_.url + "/rest/v1/rpc/" + name, headers(), args.dump()));
}

Result<std::optional<ClaimedJob>> QueueClient::claim_job(std::chrono::seconds lease) {
  auto response = rpc("claim_job", {{"p_worker", worker_},
                                    {"p_kinds", Json::array({kSongJob, kMixJob})},
                                    {"p_lease_seconds", lease.count()}});
  if (!response) return std::move(response).take_error();
  const Json rows = Json::parse(response->body, nullptr, false);
  if (!rows.is_array()) return lyrafold::fail("Die Antwort von claim_job ist ungültig.");
  // An empty array means no job was waiting; that is success with an empty optional, not an error.
  if (rows.empty()) return std::optional<ClaimedJob>();
  const Json& row = rows[0];
  ClaimedJob job{text_member(row, "id"),
                 text_member(row, "kind"),
                 text_member(row, "song_id"),
                 text_member(row, "session_id"),
                 static_cast<int>(whole_member(row, "attempts").value_or(0)),
                 row.contains("params") ? row["params"] : Json(nullptr)};
  const bool song = job.kind == kSongJob && !job.song_id.empty();
  const bool mix = job.kind == kMixJob && !job.session_id.empty();
  // A job is accepted only when its kind matches the id it needs: a song job with a song_id or a
  // mix job with a session_id.
  if (job.id.empty() || (!song && !mix))
    return lyrafold::fail("Die Antwort von claim_job ist ungültig.");
  return std::optional<ClaimedJob>(std::move(job));
}

Status QueueClient::report_progress(const std::string& job, int percent) {
  auto r =
      rpc("report_job_progress", {{"p_job", job}, {"p_worker", worker_}, {"p_progress", percent}});
  if (!r) return std::move(r).take_error();
  return {};
}

Status QueueClient::finish_song(const std::string& job, const FinishedSong& result) {
  Json args = {{"p_job", job},
               {"p_worker", worker_},
               {"p_duration_ms", result.duration_ms},
               {"p_instrumental_path", result.instrumental_path},
               {"p_vocals_path", result.vocals_path ? Json(*result.vocals_path) : Json(nullptr)},
               {"p_chart_path", result.chart_path},
               {"p_chart", result.chart}};
  return done(rpc("finish_song_job", args));
}

Status QueueClient::finish_mix(const std::string& job, const FinishedMix& result) {
  return done(rpc("finish_mix_job", {{"p_job", job},
                                     {"p_worker", worker_},
                                     {"p_duration_ms", result.duration_ms},
                                     {"p_wav_path", result.wav_path},
                                     {"p_mp3_path", result.mp3_path}}));
}

Status QueueClient::fail(const std::string& job, const std::string& message) {
  return done(rpc("fail_job", {{"p_job", job}, {"p_worker", worker_}, {"p_message", message}}));
}

Status QueueClient::release(const std::string& job) {
  return done(rpc("release_job", {{"p_job", job}, {"p_worker", worker_}}));
}

Result<Json> QueueClient::rows(const std::string& query) {
  auto response = accepted(http_.send("GET", backend_.url + "/rest/v1/" + query, headers(), ""));
  if (!response) return std::move(response).take_error();
  Json rows = Json::parse(response->body, nullptr, false);
  // Anything but a JSON array, including an error object that arrived with 2xx, is reported as an
  // invalid answer.
  if (!rows.is_array()) return lyrafold::fail("Die Antwort des Servers ist ungültig.");
  return rows;
}

Result<SongRow> QueueClient::song(const std::string& song_id) {
  auto found = rows(
      "songs?select=id,group_id,title,artist,original_path,instrumental_path,vocals_path&id=eq." +
      escape_path(song_id));
  if (!found) return std::move(found).take_error();
  // Zero rows and several rows both count as the song being gone.
  if (found->size() != 1) return lyrafold::fail("Den Song des Auftrags gibt es nicht mehr.");
  const Json& row = (*found)[0];
  return SongRow{text_member(row, "id"),
                 text_member(row, "group_id"),
                 text_member(row, "title"),
                 text_member(row, "artist"),
                 text_member(row, "original_path"),
                 text_member(row, "instrumental_path"),
                 text_member(row, "vocals_path")};
}

Result<SessionRow> QueueClient::session(const std::string& session_id) {
  auto found =
      rows("sessions?select=id,group_id,song_id,title,artist&id=eq." + escape_path(session_id));
  if (!found) return std::move(found).take_error();
  if (found->size() != 1) return lyrafold::fail("Die Session des Mixes gibt es nicht mehr.");
  const Json& row = (*found)[0];
  return SessionRow{text_member(row, "id"), text_member(row, "group_id"),
                    text_member(row, "song_id"), text_member(row, "title"),
                    text_member(row, "artist")};
}

Result<Json> QueueClient::session_chart(const std::string& session_id) {
  auto found = rows("session_charts?select=chart&session_id=eq." + escape_path(session_id));
  if (!found) return std::move(found).take_error();
  if (found->size() != 1 || !(*found)[0].contains("chart"))
    return lyrafold::fail("Das Chart der Session fehlt, darum kann der Mix nicht entstehen.");
  return (*found)[0]["chart"];
}

Result<std::vector<TakeRow>> QueueClient::session_takes(const std::string& session_id) {
  auto found =
      rows("takes?select=id,user_id,line_id,part,start_sample,storage_path&session_id=eq." +
           escape_path(session_id));
  if (!found) return std::move(found).take_error();
  std::vector<TakeRow> takes;
  for (const Json& row : *found) {
    const auto start = whole_member(row, "start_sample");
    // One row without a whole start_sample fails the whole list rather than skipping the take.
    if (!start) return lyrafold::fail("Die Antwort des Servers ist ungültig.");
    takes.push_back({text_member(row, "id"), text_member(row, "user_id"),
                     text_member(row, "line_id"), text_member(row, "part"), *start,
                     text_member(row, "storage_path")});
  }
  return takes;
}

Result<std::vector<PlayerRow>> QueueClient::session_players(const std::string& session_id) {
  auto found = rows("session_players?select=user_id,part,display_name&session_id=eq." +
                    escape_path(session_id));
  if (!found) return std::move(found).take_error();
  std::vector<PlayerRow> players;
  // Players are taken as they come; missing members become empty strings without validation.
  for (const Json& row : *found)
    players.push_back(
        {text_member(row, "user_id"), text_member(row, "part"), text_member(row, "display_name")});
  return players;
}

Result<Fetched> QueueClient::fetch(const std::string& bucket, const std::string& path,
                                   const std::filesystem::path& file) {
  auto response = http_.download(object_url(bucket, path), headers(), file);
  if (!response) return std::move(response).take_error();
  // The missing check must come before the success check, because the older 400 form of "not
  // found" is itself a non-2xx status.
  if (object_missing(*response)) return Fetched::missing;
  if (!success(*response)) return lyrafold::fail(answer_error(*response));
  return Fetched::file;
}

Status QueueClient::download(const std::string& bucket, const std::string& path,
                             const std::filesystem::path& file) {
  // Unlike fetch(), a missing object reaches the caller as an ordinary error with the answer's
  // message.
  return done(accepted(http_.download(object_url(bucket, path), headers(), file)));
}

Status QueueClient::upload(const std::string& bucket, const std::string& path,
                           const std::filesystem::path& file, const std::string& content_type) {
  auto h = headers(content_type);
  // The upsert header lets a retried job overwrite objects its earlier attempt uploaded.
  h.push_back("x-upsert: true");
  return done(accepted(http_.upload("POST", object_url(bucket, path), h, file)));
}

Status QueueClient::upload_text(const std::string& bucket, const std::string& path,
                                const std::string& text, const std::string& content_type) {
  auto h = headers(content_type);
  h.push_back("x-upsert: true");
  return done(accepted(http_.send("POST", object_url(bucket, path), h, text)));
}

}  // namespace lyrafold::worker
