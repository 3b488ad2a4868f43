#pragma once
// Command server_clock: relates the engine's clock to the server's for a start at a moment of the
// server's clock. The engine calls the server's clock function itself, over one kept-alive
// connection, and stamps every probe on its own clock right before the request leaves and when
// the answer arrives, so neither the web view nor a busy interface thread sits inside a trip. The
// probe with the shortest trip counts; the server read its clock somewhere inside that trip, and
// its midpoint is the estimate. Blocking: the shell runs it as an asynchronous task.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "audio/monotonic.h"
#include "support/result.h"

namespace lyrafold {

inline constexpr const char* kClockUnmeasurable = "Serverzeit konnte nicht gemessen werden.";
inline constexpr const char* kClockSignInNeeded =
    "Serverzeit konnte nicht gemessen werden: Bitte erneut anmelden.";

// How far the engine's start may sit from the instant it was given: its schedule follows the
// sound server's timing reports, which drift from the stream's clock by a few frames.
inline constexpr double kEngineStartErrorMs = 0.5;

struct ClockExchangeOptions {
  // Enough probes that the shortest trip is near the path's floor, spread so that a stall of the
  // machine or the network spoils a few of them, never all.
  int probes = 16;
  std::chrono::milliseconds spacing{40};
  std::chrono::milliseconds probe_limit{3000};
  // Tests trust their throwaway CA here; the app uses the system's trust store.
  std::optional<std::filesystem::path> ca_file;
};

struct ServerClockReading {
  double offset_ms = 0;       // add to the engine's clock (audio_clock) to get the server's
  double trip_ms = 0;         // the kept probe's trip
  double uncertainty_ms = 0;  // half that trip plus the engine's start error
  double taken_at_ms = 0;     // engine clock when the kept probe's answer arrived
  int probes = 0;             // probes answered
  int connections = 0;        // connections opened for them (1 when the first was kept alive)
  double spent_ms = 0;        // the whole exchange
};

// The engine's clock: the device host's `now`.
using EngineClock = std::function<MonotonicTime()>;

// `origin` is the connected server (allowed_server_origin), `key` its public key, `token` the
// signed-in member's access token (the clock function is for members only).
Result<ServerClockReading> server_clock_exchange(const EngineClock& now, std::string_view origin,
                                                 std::string_view key, std::string_view token,
                                                 const ClockExchangeOptions& options = {});

}  // namespace lyrafold
