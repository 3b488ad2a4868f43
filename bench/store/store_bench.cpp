// Prints: peak RSS growth and throughput of audio_prepare on a 200 MB download next to the curl
// command-line tool fetching the same address in the same run; time per audio_takes call with
// 5 000 takes in the directory next to merely reading those files.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio/download_cache.h"
#include "audio/state_commands.h"
#include "audio/take_json.h"
#include "audio/take_store.h"
#include "fixtures/https_test_server.h"
#include "support/uuid.h"

namespace {

namespace fs = std::filesystem;
using lyrafold::AudioState;
using Clock = std::chrono::steady_clock;

// The byte count is put into the signed URL path, and run_curl accepts only a file of exactly this
// size.
constexpr std::uint64_t kDownloadBytes = 200'000'000;
// With an odd count the median is a single measured value: for 5 rounds, median() returns the
// third smallest (index 2).
constexpr int kRounds = 5;
// Every even index goes to the listed session, so list_takes must return exactly kTakes / 2 = 2500
// takes.
constexpr int kTakes = 5'000;

// A field of /proc/self/status in kB.
long status_kb(const std::string& field) {
  // Reads lines such as "VmHWM:   12345 kB"; std::stol skips the spaces after the colon and stops
  // at " kB", giving 12345. If no line matches, the result is -1.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Starts a new peak: VmHWM falls back to the present RSS.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone. For an even size it
// returns the upper middle value, e.g. index 10 of 20.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times the whole std::system call, so the figure includes starting the shell and the curl
// process. A failed exit or a wrong file size ends the benchmark. The output file is removed
// afterwards, so each round writes a fresh file.
double run_curl(const lyrafold::HttpsTestServer& server, const std::string& url,
                const fs::path& out) {
  const std::string command = "curl -s -f --cacert '" + server.ca_file().string() + "' -o '" +
                              out.string() + "' '" + url + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = seconds_since(start);
  std::error_code ignored;
  // On error this overload of file_size returns the all-ones value, which fails the size check
  // below.
  const auto size = fs::file_size(out, ignored);
  fs::remove(out, ignored);
  if (status != 0 || size != kDownloadBytes) {
    std::cerr << "curl failed\n";
    std::exit(1);
  }
  return elapsed;
}

void bench_prepare(AudioState& state, const lyrafold::HttpsTestServer& server,
                   const fs::path& audio) {
  lyrafold::PrepareOptions options;
  options.ca_file = server.ca_file();
  // Built once, so both clients fetch the same address in every round.
  const std::string url = server.signed_url("ok/" + std::to_string(kDownloadBytes));
  // Warm-up: TLS, ICU and curl initialise once.
  const auto warm =
      lyrafold::audio_prepare(state, server.signed_url("ok/1000"), server.origin(), options);
  // The warm-up id is released like the measured ones; failing to prepare or release it ends the
  // run.
  if (!warm || !lyrafold::audio_release(state, *warm)) std::exit(1);

  std::vector<double> ours, theirs;
  long peak_growth_kb = 0;
  // Each round times audio_prepare and then curl, one after the other, so the two medians come
  // from interleaved runs.
  for (int round = 0; round < kRounds; ++round) {
    // Resetting first makes VmHWM start at the present RSS, so VmHWM minus the RSS taken just
    // before prepare is this round's growth. The largest growth of all rounds is kept, in kB.
    reset_peak_rss();
    const long rss_before = status_kb("VmRSS");
    const auto start = Clock::now();
    const auto id = lyrafold::audio_prepare(state, url, server.origin(), options);
    ours.push_back(seconds_since(start));
    peak_growth_kb = std::max(peak_growth_kb, status_kb("VmHWM") - rss_before);
    if (!id) {
      std::cerr << "audio_prepare failed: " << id.error() << "\n";
      std::exit(1);
    }
    // Releasing the id each round means every round prepares the download anew; a failed release
    // ends the run.
    if (!lyrafold::audio_release(state, *id)) std::exit(1);
    theirs.push_back(run_curl(server, url, audio / "curl-reference.audio"));
  }
  // MB here means 1e6 bytes, so 200 MB. A median of 2.5 s gives 80 MB/s, and the ratio divides our
  // rate by curl's.
  const double mb = static_cast<double>(kDownloadBytes) / 1e6;
  const double our_rate = mb / median(ours), curl_rate = mb / median(theirs);
  std::printf("audio_prepare 200 MB over loopback HTTPS (median of %d):\n", kRounds);
  std::printf("  peak RSS growth      %.2f MB (goal <= 8 MB)\n",
              static_cast<double>(peak_growth_kb) / 1024.0);
  std::printf("  audio_prepare        %.1f MB/s\n", our_rate);
  std::printf("  curl tool            %.1f MB/s\n", curl_rate);
  std::printf("  ratio                %.2fx curl (goal >= 0.9x)\n", our_rate / curl_rate);
}

// Writes kTakes metadata/.wav pairs (10 000 files) into the audio directory, then times 20
// list_takes calls against a loop that only reads the .json files.
void bench_list(const lyrafold::Folders& folders, const fs::path& audio) {
  const std::string user = "1111abcd-2222-4333-8444-55555555beef";
  const std::string session = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
  for (int i = 0; i < kTakes; ++i) {
    // Half of them belong to another session, as in a directory used for months.
    lyrafold::Take take{1'700'000'000'000u + static_cast<std::uint64_t>(i),
                        lyrafold::new_uuid_v4(),
                        user,
                        i % 2 == 0 ? session : "bbbbbbbb-bbbb-4ccc-8ddd-eeeeeeeeeeee",
                        "line-" + std::to_string(i),
                        96'000,
                        48'000 * i,
                        -480,
                        std::nullopt};
    std::ofstream(audio / (take.id + ".json"), std::ios::binary) << lyrafold::take_json_text(take);
    // The .wav files hold only four bytes; the reference loop below reads .json files alone.
    std::ofstream(audio / (take.id + ".wav"), std::ios::binary) << "RIFF";
  }
  constexpr int kCalls = 20;
  std::vector<double> listing, reading;
  for (int call = 0; call < kCalls; ++call) {
    auto start = Clock::now();
    const auto takes = lyrafold::list_takes(folders, user, session);
    listing.push_back(seconds_since(start));
    // Exiting on a wrong count keeps a listing that skipped or duplicated takes from being timed
    // as a success.
    if (!takes || takes->size() != kTakes / 2) std::exit(1);

    // Reference: only open and read every metadata file, no parsing.
    start = Clock::now();
    std::size_t bytes = 0;
    // Reads all 5 000 .json files, including those of the other session that list_takes should not
    // return.
    for (const auto& entry : fs::directory_iterator(audio)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      bytes += std::string(std::istreambuf_iterator<char>(in), {}).size();
    }
    reading.push_back(seconds_since(start));
    // A byte count of zero means no metadata was read, so the reference time would mean nothing.
    if (bytes == 0) std::exit(1);
  }
  std::printf("audio_takes with %d takes (%d files) in the directory (median of %d):\n", kTakes,
              2 * kTakes, kCalls);
  std::printf("  per call             %.1f ms\n", median(listing) * 1e3);
  std::printf("  only reading files   %.1f ms\n", median(reading) * 1e3);
  std::printf("  ratio                %.2fx reading\n", median(listing) / median(reading));
}

}  // namespace

int main() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a
  // std::string rather than a path.
  std::string pattern = fs::temp_directory_path() / "lyrafold-store-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  {
    const lyrafold::Folders folders{scratch / "data", scratch / "Downloads"};
    // Both benchmarks write into the one directory that audio_directory derives from these
    // folders.
    const fs::path audio = *lyrafold::audio_directory(folders);
    lyrafold::HttpsTestServer server(scratch);
    if (!server.running()) {
      std::cerr << "HTTPS test server did not start\n";
      return 1;
    }
    AudioState state(folders);
    bench_prepare(state, server, audio);
    bench_list(folders, audio);
  }
  fs::remove_all(scratch);
  return 0;
}
