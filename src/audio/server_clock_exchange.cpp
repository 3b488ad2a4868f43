/*
 * Measures the offset between the engine clock and the server's clock by posting repeatedly to the
 * server's clock function through one libcurl handle. libcurl's callbacks write into one Transfer
 * record: the pre-request callback stamps the send, the header callback stamps the first header
 * line as the arrival, and the write callback collects a body of bounded size. probe clears that
 * record, runs one transfer and sorts it into answered, lost or refused; server_clock_exchange
 * spaces the probes, ends at the first refusal, and estimate keeps the answered probe with the
 * shortest trip.
 */
#include "audio/server_clock_exchange.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "audio/address_policy.h"
#include "audio/curl_handle.h"
#include "support/json.h"

namespace lyrafold {
namespace {

constexpr std::string_view kClockPath = "/rest/v1/rpc/server_clock";
// The answer is one number; anything longer is not the clock function's.
constexpr std::size_t kLargestAnswer = 256;

struct ProbeStamps {
  double sent_ms = 0;
  double received_ms = 0;
  double server_ms = 0;
};

// The per-transfer state libcurl's callbacks write into.
struct Transfer {
  const EngineClock* now = nullptr;
  // -1 marks a stamp not yet taken; probe refuses an answer whose send was never stamped or whose
  // arrival is missing.
  double sent_ms = -1;
  double received_ms = -1;
  std::string body;
  bool too_long = false;
};

double engine_ms(const EngineClock& now) { return static_cast<double>(now().count()) / 1e6; }

// Called once the connection stands (new or reused) and right before the request goes out.
int on_request_ready(void* data, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(data);
  transfer.sent_ms = engine_ms(*transfer.now);
  return CURL_PREREQFUNC_OK;
}

// The first header line is the status line: the answer has arrived.
size_t on_header(char*, size_t size, size_t count, void* data) {
  auto& transfer = *static_cast<Transfer*>(data);
  // Only the first header line sets the arrival; later lines and the body leave it.
  if (transfer.received_ms < 0) transfer.received_ms = engine_ms(*transfer.now);
  return size * count;
}

size_t on_body(char* bytes, size_t size, size_t count, void* data) {
  auto& transfer = *static_cast<Transfer*>(data);
  const size_t length = size * count;
  // Checked before appending, so the body never exceeds kLargestAnswer; too_long lets probe tell
  // this abort apart from a lost transfer.
  if (transfer.body.size() + length > kLargestAnswer) {
    transfer.too_long = true;
    return 0;  // ends the transfer
  }
  transfer.body.append(bytes, length);
  return length;
}

// Header values are sent as given: only token characters, so nothing can add a header.
bool header_safe(std::string_view value) {
  // Empty values are rejected, and spaces, colons, CR and LF are outside the set, so a value
  // cannot end its line or start another header.
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~+/=").find(c) != std::string_view::npos;
  });
}

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

Result<HeaderList> request_headers(std::string_view key, std::string_view token) {
  // A key or token that fails the check is treated as a sign-in problem.
  if (!header_safe(key) || !header_safe(token)) return fail(kClockSignInNeeded);
  HeaderList list;
  for (const std::string& line :
       {"apikey: " + std::string(key), "Authorization: Bearer " + std::string(token),
        std::string("Content-Type: application/json"), std::string("Accept: application/json")}) {
    // curl_slist_append returns the list's head, the same pointer once the list is non-empty, or
    // null leaving the old list intact for list to free; releasing before reset keeps reset from
    // freeing the list it is handed back.
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) return fail(kClockUnmeasurable);
    list.release();
    list.reset(longer);
  }
  return list;
}

// One handle for all probes: libcurl keeps its connection open between transfers.
Result<CurlHandle> make_client(const Url& server, const curl_slist* headers, Transfer& transfer,
                               const ClockExchangeOptions& options) {
  if (!curl_ready()) return fail(kClockUnmeasurable);
  CurlHandle curl(curl_easy_init());
  if (!curl) return fail(kClockUnmeasurable);
  const std::string address = server.origin() + std::string(kClockPath);
  CURL* c = curl.get();
  // Only the server's own scheme, no redirects, no signals, no send delay for the small request, a
  // time limit per probe, and a POST of an empty JSON object; all three callbacks get the same
  // Transfer.
  bool ok = curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, server.scheme.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(options.probe_limit.count())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, "{}") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &on_request_ready) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (ok && options.ca_file)
    ok = curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str()) == CURLE_OK;
  if (!ok) return fail(kClockUnmeasurable);
  return curl;
}

// The server's clock as it answered: a JSON number (a quoted one is accepted too).
std::optional<double> server_millis(const std::string& body) {
  // Parsed without throwing; a body that is neither a number nor a string gives nothing.
  const Json answer = Json::parse(body, nullptr, false);
  if (answer.is_number()) return answer.get<double>();
  if (answer.is_string()) {
    try {
      std::size_t used = 0;
      const std::string text = answer.get<std::string>();
      // The whole text must be a number: "1700.5" passes, "1700ms" stops after four characters and
      // is refused; stod throws when no number starts it.
      const double value = std::stod(text, &used);
      if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

enum class ProbeOutcome { answered, lost, refused };

// One probe; a lost one (time-out, broken connection) leaves the others to count, a refusal
// (the server says no) ends the exchange.
ProbeOutcome probe(CURL* curl, Transfer& transfer, ProbeStamps& stamps, int& connections) {
  transfer.sent_ms = transfer.received_ms = -1;
  transfer.body.clear();
  transfer.too_long = false;
  const CURLcode result = curl_easy_perform(curl);
  long opened = 0;
  // New connections made by this transfer: 0 when the kept connection was reused.
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
  connections += static_cast<int>(opened);
  // An abort by on_body is not counted as lost; it falls through to be refused.
  if (result != CURLE_OK && !transfer.too_long) return ProbeOutcome::lost;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200 || transfer.too_long) return ProbeOutcome::refused;
  const auto server = server_millis(transfer.body);
  // A missing send stamp, a missing or earlier arrival, or a body that is no clock reading refuses
  // the probe.
  if (!server || transfer.sent_ms < 0 || transfer.received_ms < transfer.sent_ms)
    return ProbeOutcome::refused;
  stamps = {transfer.sent_ms, transfer.received_ms, *server};
  return ProbeOutcome::answered;
}

// Needs at least one sample. For sent 100, received 140 and server 5020: offset 5020 − 120 = 4900,
// trip 40, uncertainty 40 / 2 + 0.5 = 20.5.
ServerClockReading estimate(const std::vector<ProbeStamps>& samples) {
  // Strictly shorter: on equal trips the earliest stays.
  const auto trip = [](const ProbeStamps& s) { return s.received_ms - s.sent_ms; };
  const ProbeStamps* best = &samples.front();
  for (const auto& sample : samples)
    if (trip(sample) < trip(*best)) best = &sample;
  ServerClockReading reading;
  reading.offset_ms = best->server_ms - (best->sent_ms + best->received_ms) / 2;
  reading.trip_ms = trip(*best);
  reading.uncertainty_ms = reading.trip_ms / 2 + kEngineStartErrorMs;
  reading.taken_at_ms = best->received_ms;
  reading.probes = static_cast<int>(samples.size());
  return reading;
}

}  // namespace

Result<ServerClockReading> server_clock_exchange(const EngineClock& now, std::string_view origin,
                                                 std::string_view key, std::string_view token,
                                                 const ClockExchangeOptions& options) {
  const auto server = allowed_server_origin(origin);
  if (!server) return fail(server.error());
  auto headers = request_headers(key, token);
  if (!headers) return fail(headers.error());
  Transfer transfer;
  transfer.now = &now;
  // headers and transfer are declared before the handle that points at them, so they outlive it.
  auto curl = make_client(*server, headers->get(), transfer, options);
  if (!curl) return fail(curl.error());

  // spent_ms counts from here, so it includes the sleeps between probes.
  const double began = engine_ms(now);
  std::vector<ProbeStamps> samples;
  int connections = 0;
  for (int i = 0; i < options.probes; ++i) {
    if (i > 0) std::this_thread::sleep_for(options.spacing);
    ProbeStamps stamps;
    const auto outcome = probe(curl->get(), transfer, stamps, connections);
    // A refusal ends the exchange: 401 or 403 asks for a new sign-in, any other status, including
    // a 200 with an unusable body, is unmeasurable.
    if (outcome == ProbeOutcome::refused) {
      long status = 0;
      curl_easy_getinfo(curl->get(), CURLINFO_RESPONSE_CODE, &status);
      return fail(status == 401 || status == 403 ? kClockSignInNeeded : kClockUnmeasurable);
    }
    if (outcome == ProbeOutcome::answered) samples.push_back(stamps);
  }
  if (samples.empty()) return fail(kClockUnmeasurable);
  ServerClockReading reading = estimate(samples);
  reading.connections = connections;
  reading.spent_ms = engine_ms(now) - began;
  return reading;
}

}  // namespace lyrafold
