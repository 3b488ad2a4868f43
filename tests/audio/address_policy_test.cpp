/*
 * Tests allowed_audio_address, which takes an audio URL and the server's origin and returns either
 * the parsed URL or an error message. The first table lists addresses that must pass, each with
 * the normal href it yields after URL parsing. The second lists addresses and origins that must be
 * refused, each with the exact message expected.
 */
#include "audio/address_policy.h"

#include <gtest/gtest.h>

namespace lyrafold {
namespace {

constexpr const char* kServer = "https://db.example.org";
// A signed-object address of kServer, already in the normal form that several accepted cases must
// reach.
constexpr const char* kSigned = "https://db.example.org/storage/v1/object/sign/stems/a.wav?token=t";

TEST(AddressPolicy, SignedObjectsOfTheServerAreFetchedInNormalForm) {
  struct Case {
    std::string url, origin, href;
  };
  // The accepted forms show normalisation before the check: scheme and host case, an explicit
  // default port 443 or 80, dot segments, a percent-encoded space, and the two-part hex IPv4 form
  // 0x7f.1 becoming 127.0.0.1. The origin may also carry a trailing slash, a default port or a
  // longer IPv6 spelling such as [0:0::1].
  const std::vector<Case> cases = {
      {kSigned, kServer, kSigned},
      {kSigned, "https://db.example.org:443/", kSigned},
      {"HTTPS://DB.Example.ORG/storage/v1/object/sign/stems/a.wav?token=t", kServer, kSigned},
      {"https://db.example.org:443/storage/v1/object/sign/./stems/x/../a.wav?token=t", kServer,
       kSigned},
      {"https://db.example.org/storage/v1/object/sign/a b", kServer,
       "https://db.example.org/storage/v1/object/sign/a%20b"},
      // The development server on this machine speaks plain http.
      {"http://127.0.0.1:54321/storage/v1/object/sign/stems/a.wav?token=t",
       "http://127.0.0.1:54321",
       "http://127.0.0.1:54321/storage/v1/object/sign/stems/a.wav?token=t"},
      {"http://LOCALHOST:54321/storage/v1/object/sign/a", "http://localhost:54321/",
       "http://localhost:54321/storage/v1/object/sign/a"},
      {"http://[::1]:55421/storage/v1/object/sign/a", "http://[0:0::1]:55421",
       "http://[::1]:55421/storage/v1/object/sign/a"},
      {"http://0x7f.1:54321/storage/v1/object/sign/a", "http://127.0.0.1:54321",
       "http://127.0.0.1:54321/storage/v1/object/sign/a"},
      {"http://localhost:80/storage/v1/object/sign/a", "http://localhost",
       "http://localhost/storage/v1/object/sign/a"},
  };
  for (const auto& c : cases) {
    const auto address = allowed_audio_address(c.url, c.origin);
    // ASSERT stops this test at the first refused case, before its href is read.
    ASSERT_TRUE(address.ok()) << c.url << ": " << address.error();
    EXPECT_EQ(address->href(), c.href);
  }
}

TEST(AddressPolicy, EverythingElseIsRefusedWithItsMessage) {
  const std::string refused = "Nur private HTTPS-Audioadressen dieses Servers sind erlaubt.";
  struct Case {
    std::string url, origin, message;
  };
  // "..", whether written as %2e%2E or with backslashes, is read by special URLs as dot segments
  // and slashes, so those paths still leave the sign prefix. Any userinfo is refused, even an
  // empty name or password, and so are paths that end at "sign" or go on as "signed". For plain
  // http, the host must be a loopback address and match the origin exactly.
  const std::vector<Case> cases = {
      {"not a url", kServer, "Ungültige Audio-Adresse."},
      {"", "", "Ungültige Audio-Adresse."},
      {kSigned, "db.example.org", "Ungültiger Server."},
      {"http://db.example.org/storage/v1/object/sign/a", kServer, refused},
      {"http://db.example.org/storage/v1/object/sign/a", "http://db.example.org", refused},
      {"https://db.example.org:8443/storage/v1/object/sign/a", kServer, refused},
      {kSigned, "https://db.example.org:8443", refused},
      {"https://other.example.org/storage/v1/object/sign/a", kServer, refused},
      {"https://db.example.org/storage/v1/object/public/a", kServer, refused},
      {"https://db.example.org/storage/v1/object/sign/../public/x", kServer, refused},
      {"https://db.example.org/storage/v1/object/sign/%2e%2E/public/x", kServer, refused},
      {"https://db.example.org/storage\\v1\\object\\sign\\..\\public\\x", kServer, refused},
      {"https://db.example.org/storage/v1/object/sign", kServer, refused},
      {"https://db.example.org/storage/v1/object/signed/a", kServer, refused},
      {"https://user:@db.example.org/storage/v1/object/sign/a", kServer, refused},
      {"https://:secret@db.example.org/storage/v1/object/sign/a", kServer, refused},
      {"https://user@db.example.org/storage/v1/object/sign/a", kServer, refused},
      {"wss://db.example.org/storage/v1/object/sign/a", "wss://db.example.org", refused},
      {"file:///storage/v1/object/sign/a", "file:///", refused},
      // Plain http only from a local http server, and only that very server.
      {"http://127.0.0.1:54321/storage/v1/object/sign/a", "https://127.0.0.1:54321", refused},
      {"http://127.0.0.1:54321/storage/v1/object/sign/a", "http://127.0.0.1:54322", refused},
      {"http://127.0.0.1:54321/storage/v1/object/sign/a", "http://localhost:54321", refused},
      {"http://localhost:54321/storage/v1/object/sign/a", "http://[::1]:54321", refused},
      {"http://127.0.0.2:54321/storage/v1/object/sign/a", "http://127.0.0.2:54321", refused},
      {"http://localhost.example.org/storage/v1/object/sign/a", "http://localhost.example.org",
       refused},
      {"https://127.0.0.1:54321/storage/v1/object/sign/a", "http://127.0.0.1:54321", refused},
      {"http://127.0.0.1:54321/storage/v1/object/public/a", "http://127.0.0.1:54321", refused},
      {"http://u:p@127.0.0.1:54321/storage/v1/object/sign/a", "http://127.0.0.1:54321", refused},
      {"ws://127.0.0.1:54321/storage/v1/object/sign/a", "ws://127.0.0.1:54321", refused},
  };
  for (const auto& c : cases) {
    const auto address = allowed_audio_address(c.url, c.origin);
    // The URL is streamed so that a failing case names itself; the message check also names the
    // origin.
    ASSERT_FALSE(address.ok()) << c.url;
    EXPECT_EQ(address.error(), c.message) << c.url << " against " << c.origin;
  }
}

}  // namespace
}  // namespace lyrafold
