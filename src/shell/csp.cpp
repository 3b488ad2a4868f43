/*
 * Assembles the policy string from a fixed list of directives, joined as "name sources; name
 * sources".
 */
#include "shell/csp.h"

#include <array>
#include <string_view>

#include "shell/identity.h"

namespace lyrafold {
namespace {

// Holds views only: the connect and img strings below must outlive the array, which they do as
// locals of the same function.
struct Directive {
  std::string_view name;
  std::string_view sources;
};

// A local backend for development and tests: loopback address and host name, two ports.
constexpr std::string_view kLocalBackends =
    "http://127.0.0.1:54321 http://localhost:54321 ws://127.0.0.1:54321 ws://localhost:54321 "
    "http://127.0.0.1:55421 http://localhost:55421 ws://127.0.0.1:55421 ws://localhost:55421";

}  // namespace

std::string content_security_policy() {
  // Network calls may go to the page itself, the app origin, any https or wss host, and the local
  // backends.
  const std::string connect = std::string("'self' ") + std::string(kAppOrigin) +
                              " https: wss: " + std::string(kLocalBackends);
  const std::string img = std::string("'self' ") + std::string(kAppOrigin) + " data:";
  const std::array<Directive, 7> directives{{
      {"default-src", "'self'"},
      {"connect-src", connect},
      {"img-src", img},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self'"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
  }};
  std::string policy;
  for (const auto& directive : directives) {
    // The separator goes before every directive but the first, so the policy starts with
    // "default-src 'self'" and has no trailing "; ".
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    policy += ' ';
    policy += directive.sources;
  }
  return policy;
}

}  // namespace lyrafold
