/*
 * Runs server_clock_exchange against an HTTPS test server started in a temporary home. The fixture
 * checks in SetUp that the server is up, and every exchange goes through one helper that fixes
 * probe spacing and the certificate file. One test checks the reading's offset, uncertainty, probe
 * count, connection reuse and timing; the other checks which error string each refused origin or
 * token gives.
 */
#include "audio/server_clock_exchange.h"

#include <gtest/gtest.h>

#include "audio/address_policy.h"
#include "fixtures/https_test_server.h"
#include "temp_home.h"

namespace lyrafold {
namespace {

using namespace std::chrono_literals;

// The fixture's clock function answers the machine's monotonic clock two minutes ahead.
constexpr double kServerAheadMs = 120'000;
// The token the test server accepts: cases using it succeed, and "other-token" or an empty token
// give kClockSignInNeeded.
constexpr const char* kToken = "member-token";

class ServerClock : public testing::Test {
 protected:
  // If the server did not start, the test stops here instead of failing later with connection
  // errors.
  void SetUp() override { ASSERT_TRUE(server.running()) << "test HTTPS server did not start"; }

  Result<ServerClockReading> exchange(std::string_view origin, std::string_view key,
                                      std::string_view token = kToken, int probes = 10) {
    ClockExchangeOptions options;
    options.probes = probes;
    options.spacing = 5ms;
    // Points the client at the test server's own CA, so its certificate is accepted.
    options.ca_file = server.ca_file();
    return server_clock_exchange(monotonic_now, origin, key, token, options);
  }

  TempHome home;
  HttpsTestServer server{home.root()};
};

// The true offset lies within what the reading claims, over HTTPS and a local plain server; the
// slow answers (30 ms after the server read its clock) would put it 15 ms off if kept.
TEST_F(ServerClock, ShortestTripGivesTheOffsetWithinItsUncertainty) {
  struct Case {
    std::string name;
    std::string origin;
    std::string key;
  };
  for (const Case& c :
       {Case{"https", server.origin(), "good"}, Case{"plain local", server.plain_origin(), "good"},
        Case{"mostly slow answers", server.origin(), "slow"}}) {
    const auto reading = exchange(c.origin, c.key);
    ASSERT_TRUE(reading.ok()) << c.name << ": " << reading.error();
    EXPECT_NEAR(reading->offset_ms, kServerAheadMs, reading->uncertainty_ms) << c.name;
    EXPECT_LT(reading->trip_ms, 30.0) << c.name;
    // Example: a 4 ms trip gives 2 ms plus kEngineStartErrorMs.
    EXPECT_DOUBLE_EQ(reading->uncertainty_ms, reading->trip_ms / 2 + kEngineStartErrorMs);
    EXPECT_EQ(reading->probes, 10) << c.name;
    EXPECT_EQ(reading->connections, 1) << c.name << ": the connection is kept alive";
    // monotonic_now counts nanoseconds; dividing by 1e6 gives milliseconds on the same clock as
    // taken_at_ms.
    const double now_ms = static_cast<double>(monotonic_now().count()) / 1e6;
    EXPECT_LE(reading->taken_at_ms, now_ms);
    // Ten probes 5 ms apart leave nine gaps, at least 45 ms.
    EXPECT_GT(reading->spent_ms, 9 * 5.0) << c.name << ": the probes are spread";
  }
}

TEST_F(ServerClock, RefusalsAreSaid) {
  struct Case {
    std::string name;
    std::string origin;
    std::string key;
    std::string token;
    std::string error;
  };
  const std::string https = server.origin();
  // A bad or CRLF-carrying token gives the sign-in error. A path, credentials or plain http to a
  // non-local address gives kBadServer. Port 9 with nothing listening gives kClockUnmeasurable.
  for (const Case& c : {
           Case{"expired sign-in", https, "good", "other-token", kClockSignInNeeded},
           Case{"no sign-in", https, "good", "", kClockSignInNeeded},
           Case{"a header smuggled in the token", https, "good", "member-token\r\nX-A: b",
                kClockSignInNeeded},
           Case{"a path on the origin", https + "/rest", "good", kToken, kBadServer},
           Case{"credentials on the origin", "https://a:b@127.0.0.1:1", "good", kToken, kBadServer},
           Case{"plain http to another machine", "http://192.0.2.1", "good", kToken, kBadServer},
           Case{"nobody listening", "http://127.0.0.1:9", "good", kToken, kClockUnmeasurable},
       }) {
    // Three probes are enough here, since every case must fail.
    const auto reading = exchange(c.origin, c.key, c.token, 3);
    ASSERT_FALSE(reading.ok()) << c.name;
    EXPECT_EQ(reading.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace lyrafold
