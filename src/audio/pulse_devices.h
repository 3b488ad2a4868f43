#pragma once
// One listing of the sound server's sinks and sources with its defaults.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "audio/pulse_connection.h"

namespace lyrafold {

struct PulseDevice {
  std::uint32_t index = 0;
  bool source = false;  // else a sink
  std::string name;     // the server's identifier
  std::optional<std::string> description;
  pa_sample_spec spec{};
  bool monitor = false;

  AudioDevice key() const { return {std::uint64_t{index} * 2 + (source ? 1 : 0)}; }
};

struct PulseListing {
  std::vector<PulseDevice> devices;  // sinks, then sources, each in the server's order
  std::string default_sink;
  std::string default_source;

  const PulseDevice* find(AudioDevice key) const;
  const PulseDevice* find_name(bool source, const std::string& name) const;
  // Monitor sources are kept only when they are the default source.
  bool listed(const PulseDevice& device) const;
};

// Takes the connection's lock itself.
Result<PulseListing> list_pulse_devices(const PulseConnection& connection);

// i16 and f32 in either byte order (the server converts); the rest maps to a refused format.
SampleFormat sample_format_of(pa_sample_format_t format);

}  // namespace lyrafold
