/*
 * Drives audio_prepare against a local HTTPS server: it gets a signed storage address and the
 * server's origin, and on success returns an id whose body is stored as "cache-<id>.audio" in the
 * home's audio folder and registered in state.prepared. The fixture's prepare always adds the
 * server's CA and signs the address. The failure helper checks the exact message and that neither
 * a cache file nor a registration is left. The cases cover body encodings, status codes, the size
 * limit, broken transfers, a failing disk, the address policy, concurrency and a broken lock.
 */
#include "audio/download_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "fixtures/https_test_server.h"
#include "temp_home.h"

namespace lyrafold {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRefused = "Nur private HTTPS-Audioadressen dieses Servers sind erlaubt.";

// The bytes https_server.js sends at each offset.
std::string expected_body(std::size_t size) {
  std::string body(size, '\0');
  // Offsets wrap every 65536 bytes and each byte is below 251, so a body cut short or shifted to a
  // wrong offset no longer compares equal.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(((i % 65536) * 31 + 7) % 251);
  return body;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Download : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.running()) << "test HTTPS server did not start"; }

  // Any ca_file the caller set is replaced by the server's, so only direct audio_prepare calls can
  // meet an untrusted certificate.
  Result<std::string> prepare(std::string_view rest, PrepareOptions options = {}) {
    options.ca_file = server.ca_file();
    return audio_prepare(state, server.signed_url(rest), server.origin(), options);
  }

  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(home.audio()))
      if (entry.path().filename().string().starts_with("cache-")) files.push_back(entry.path());
    return files;
  }
  std::size_t prepared_count() {
    // The result of with is dereferenced, assuming the registry lock is usable; the broken-lock
    // case therefore never calls this.
    return *state.prepared.with([](auto& prepared) { return prepared.size(); });
  }
  void expect_failure_left_nothing(const Result<std::string>& result, const std::string& message) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), message);
    EXPECT_TRUE(cache_files().empty()) << "a cache file was left behind";
    EXPECT_EQ(prepared_count(), 0u);
  }

  // Members are built in declaration order: the server and the state both need the home's folders,
  // so home must come first.
  TempHome home;
  HttpsTestServer server{home.root()};
  AudioState state{home.folders()};
};

TEST_F(Download, StoresTheBodyAndRegistersIt) {
  const auto id = prepare("ok/300001?token=abc");
  ASSERT_TRUE(id.ok()) << id.error();
  // The id has the form of a lowercase version-4 UUID.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]"
                                               "{3}-[0-9a-f]{12}")));
  const fs::path cache = home.audio() / ("cache-" + *id + ".audio");
  EXPECT_EQ(read_all(cache), expected_body(300001));
  const auto entry = state.prepared.with([&](auto& prepared) { return prepared.at(*id); });
  EXPECT_EQ(entry, cache);
}

TEST_F(Download, ChunkedBodiesWithTrailersAreStored) {
  for (const std::string kind : {"chunked/70000", "trailers/70000"}) {
    const auto id = prepare(kind);
    ASSERT_TRUE(id.ok()) << kind << ": " << id.error();
    EXPECT_EQ(read_all(home.audio() / ("cache-" + *id + ".audio")), expected_body(70000));
  }
}

// The redirect's own body is stored as the audio; the response is not followed to another address.
TEST_F(Download, RedirectsAreNotFollowedButStored) {
  const auto id = prepare("redirect");
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(read_all(home.audio() / ("cache-" + *id + ".audio")), "moved");
}

TEST_F(Download, ErrorStatusesMeanAnExpiredLink) {
  for (const std::string status : {"400", "404", "500"})
    expect_failure_left_nothing(prepare("status/" + status),
                                "Audio-Link abgelaufen. Bitte erneut laden.");
}

TEST_F(Download, SizeLimitHoldsForDeclaredAndStreamedBodies) {
  // The same oversize length is refused when declared up front and when only counted while chunks
  // arrive.
  expect_failure_left_nothing(prepare("declared/220000001"), "Audio-Datei zu groß.");
  expect_failure_left_nothing(prepare("chunked/220000001"), "Audio-Datei zu groß.");
}

TEST_F(Download, BrokenTransfersAreInterruptions) {
  expect_failure_left_nothing(prepare("cut/2000000"), "Audio-Download unterbrochen.");
  const auto started = std::chrono::steady_clock::now();
  PrepareOptions short_limit;
  short_limit.time_limit = 1s;
  // With a one-second limit the stalled transfer must end well before the 10 s bound checked next.
  expect_failure_left_nothing(prepare("slow", short_limit), "Audio-Download unterbrochen.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // Without the test CA the server's certificate is not trusted.
  expect_failure_left_nothing(audio_prepare(state, server.signed_url("ok/10"), server.origin()),
                              "Audio-Download unterbrochen.");
}

TEST_F(Download, AFailedWriteIsReportedAsNoSpace) {
  // A file size limit makes the cache file's writes fail the way a full disk does.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  // 100000 bytes is below the 500000-byte body, so the cache file's writes fail partway through.
  small.rlim_cur = 100'000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto result = prepare("ok/500000");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  expect_failure_left_nothing(result, "Nicht genug Platz für Audio.");
}

TEST_F(Download, AddressesOutsideThePolicyAreRefusedBeforeAnyRequest) {
  const std::string port = std::to_string(server.port());
  // Refused in turn: plain http to the https server, a different port, a public instead of a
  // signed path, a signed path climbing to public with "..", and a user part in the address.
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + port + "/storage/v1/object/sign/ok/10",
      "https://127.0.0.1:1/storage/v1/object/sign/ok/10",
      "https://127.0.0.1:" + port + "/storage/v1/object/public/ok/10",
      "https://127.0.0.1:" + port + "/storage/v1/object/sign/../public/ok/10",
      "https://user:@127.0.0.1:" + port + "/storage/v1/object/sign/ok/10",
  };
  for (const auto& url : urls) {
    PrepareOptions options;
    options.ca_file = server.ca_file();
    expect_failure_left_nothing(audio_prepare(state, url, server.origin(), options), kRefused);
  }
  // An unparseable address and an origin without scheme each get their own message.
  expect_failure_left_nothing(audio_prepare(state, "::", server.origin()),
                              "Ungültige Audio-Adresse.");
  expect_failure_left_nothing(audio_prepare(state, server.signed_url("ok/1"), "127.0.0.1"),
                              "Ungültiger Server.");
}

TEST_F(Download, UpperCaseSchemeAndHostMatchTheServer) {
  PrepareOptions options;
  options.ca_file = server.ca_file();
  const std::string port = std::to_string(server.port());
  const auto id =
      audio_prepare(state, "HTTPS://LOCALHOST:" + port + "/storage/v1/object/sign/ok/10",
                    "https://localhost:" + port, options);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(read_all(home.audio() / ("cache-" + *id + ".audio")), expected_body(10));
}

// A development server on this machine serves plain http; its own signed addresses download,
// while the same address against an https server stays refused (see the policy test above).
TEST_F(Download, LocalHttpServerServesItsOwnSignedAddresses) {
  const std::string origin = server.plain_origin();
  // A 400 from the plain server maps to the expired-link message, showing that the request was
  // actually sent.
  expect_failure_left_nothing(
      audio_prepare(state, origin + "/storage/v1/object/sign/status/400", origin),
      "Audio-Link abgelaufen. Bitte erneut laden.");

  const auto id = audio_prepare(state, origin + "/storage/v1/object/sign/ok/70000?token=t", origin);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(read_all(home.audio() / ("cache-" + *id + ".audio")), expected_body(70000));
}

TEST_F(Download, ConcurrentPreparesGiveTwoIdsAndTwoFiles) {
  std::optional<Result<std::string>> first, second;
  // Both threads prepare the same address at once; first is written by the other thread and read
  // only after join.
  std::thread other([&] { first.emplace(prepare("ok/200000")); });
  second.emplace(prepare("ok/200000"));
  other.join();
  ASSERT_TRUE(first->ok()) << first->error();
  ASSERT_TRUE(second->ok()) << second->error();
  EXPECT_NE(**first, **second);
  EXPECT_EQ(cache_files().size(), 2u);
  EXPECT_EQ(prepared_count(), 2u);
}

TEST_F(Download, BrokenLockKeepsNothing) {
  // A throw inside with leaves the registry lock broken; prepare must then fail without leaving a
  // cache file.
  state.prepared.with([](auto&) { throw std::runtime_error("holder failed"); });
  const auto result = prepare("ok/1000");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Audio-Speicher gesperrt.");
  EXPECT_TRUE(cache_files().empty());
}

}  // namespace
}  // namespace lyrafold
