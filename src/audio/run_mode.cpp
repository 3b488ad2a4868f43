/*
 * Maps the request's mode name to a RunMode: record, listen and preview last the request's range,
 * meter a fixed 10 seconds and calibrate 5.
 */
#include "audio/run_mode.h"

namespace lyrafold {

std::optional<RunMode> run_mode(const Request& request) {
  // An end before the start gives a negative range, which range_samples turns into 0.
  const double range_s = (request.end_ms - request.start_ms) / 1000.0;
  const std::string_view mode = request.mode;
  if (mode == "record") return RunMode{true, true, range_s, "Aufnahme"};
  if (mode == "listen") return RunMode{false, true, range_s, "Wiedergabe"};
  if (mode == "preview") return RunMode{false, false, range_s, "Wiedergabe"};
  if (mode == "meter") return RunMode{true, false, 10.0, "Aufnahme"};
  if (mode == "calibrate") return RunMode{true, false, 5.0, "Kalibrierung"};
  return std::nullopt;
}

}  // namespace lyrafold
