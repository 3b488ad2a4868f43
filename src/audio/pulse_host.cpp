/*
 * Keeps one shared connection to the sound server and replaces it when it is no longer ready. Each
 * public call takes a fresh device listing from that connection. It then maps the devices to the
 * engine's types, or builds a stream on that connection. The parity of a device key encodes its
 * direction, so default_config can reject the wrong direction without asking the server. Streams
 * receive the shared pointer, so a connection replaced later stays alive for them.
 */
#include "audio/pulse_host.h"

#include "audio/monotonic.h"
#include "audio/pulse_devices.h"
#include "audio/pulse_stream.h"

namespace lyrafold {
namespace {

constexpr const char* kDeviceNotFound = "Audiogerät nicht gefunden.";

bool is_source(Direction direction) { return direction == Direction::input; }

StreamConfig config_of(const PulseDevice& device) {
  return {device.spec.channels, device.spec.rate, sample_format_of(device.spec.format)};
}

// Keys of sources are odd, those of sinks even.
bool offers(AudioDevice device, Direction direction) {
  // Source 3 has key 7, which is odd, so it matches Direction::input, while sink 3 has key 6 and
  // does not.
  return (device.key % 2 == 1) == is_source(direction);
}

}  // namespace

Result<std::unique_ptr<PulseHost>> PulseHost::connect(InstantTreatment treatment) {
  auto connection = PulseConnection::connect();
  if (!connection) return std::move(connection).take_error();
  return std::unique_ptr<PulseHost>(new PulseHost(std::move(*connection), treatment));
}

Result<std::shared_ptr<PulseConnection>> PulseHost::connection() {
  // Serialises the check and the replacement, so concurrent callers cannot both reconnect.
  std::lock_guard guard(mutex_);
  bool ready = false;
  {
    // ready() needs the connection's lock, and the scope releases it before connection_ may be
    // replaced and the old loop destroyed.
    auto held = connection_->lock();
    ready = connection_->ready();
  }
  if (!ready) {
    auto fresh = PulseConnection::connect();
    if (!fresh) return std::move(fresh).take_error();
    // Streams that still hold the old connection keep it alive.
    connection_ = std::move(*fresh);
  }
  // Returns a copy of the pointer, so the caller's connection survives a replacement made by
  // another call.
  return connection_;
}

Result<DeviceListing> PulseHost::devices() {
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  DeviceListing devices;
  for (const auto& device : listing->devices) {
    // Drops monitor sources unless one is the default source.
    if (!listing->listed(device)) continue;
    const StreamConfig config = config_of(device);
    // A source carries only an input config and a sink only an output config.
    devices.devices.push_back({device.key(), device.description,
                               device.source ? std::optional(config) : std::nullopt,
                               device.source ? std::nullopt : std::optional(config)});
  }
  // Defaults are resolved by name, and a default name that matches no device leaves that default
  // unset.
  for (const bool source : {true, false}) {
    const PulseDevice* found =
        listing->find_name(source, source ? listing->default_source : listing->default_sink);
    if (found) (source ? devices.default_input : devices.default_output) = found->key();
  }
  return devices;
}

Result<StreamConfig> PulseHost::default_config(AudioDevice device, Direction direction) {
  // Rejected by key parity alone, before any server request.
  if (!offers(device, direction)) return fail(kDeviceNotFound);
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  const PulseDevice* found = listing->find(device);
  if (!found) return fail(kDeviceNotFound);
  return config_of(*found);
}

Result<std::unique_ptr<AudioStream>> PulseHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  const PulseDevice* found = listing->find(device);
  // A key for a sink passed as input is found and then refused here.
  if (!found || !found->source) return fail(kDeviceNotFound);
  return build_pulse_stream(*connection, *found, config, std::move(handler), treatment_);
}

Result<std::unique_ptr<AudioStream>> PulseHost::build_output_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  const PulseDevice* found = listing->find(device);
  if (!found || found->source) return fail(kDeviceNotFound);
  return build_pulse_stream(*connection, *found, config, std::move(handler), treatment_);
}

MonotonicTime PulseHost::now() const noexcept { return monotonic_now(); }

}  // namespace lyrafold
