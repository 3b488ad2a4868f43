#pragma once
// A playback or record stream on the sound server. Built corked, started by uncorking. Its
// instants come from the server's timing information (requested every 10 ms), converted to the
// monotonic clock and smoothed by an InstantLine; until the line has settled the stream runs
// warm on its own (silence out, input dropped) and the engine sees nothing.

#include <memory>
#include <variant>

#include "audio/audio_host.h"
#include "audio/instant_line.h"
#include "audio/pulse_connection.h"
#include "audio/pulse_devices.h"

namespace lyrafold {

using PulseHandler = std::variant<std::unique_ptr<InputHandler>, std::unique_ptr<OutputHandler>>;

// `device` must be a sink for an output handler and a source for an input handler.
Result<std::unique_ptr<AudioStream>> build_pulse_stream(std::shared_ptr<PulseConnection> connection,
                                                        const PulseDevice& device,
                                                        const StreamConfig& config,
                                                        PulseHandler handler,
                                                        InstantTreatment treatment);

}  // namespace lyrafold
