#include "audio/pulse_host.h"

#include "audio/monotonic.h"
#include "audio/pulse_devices.h"
#include "audio/pulse_stream.h"

namespace lyrafold {
namespace {

constexpr const char* kDeviceNotFound = "Audiogerät nicht gefunden.";

bool is_source(Direction direction) { return direction == Direction::input; }

}  // namespace

Result<std::unique_ptr<PulseHost>> PulseHost::connect(InstantTreatment treatment) {
  auto connection = PulseConnection::connect();
  if (!connection) return std::move(connection).take_error();
  return std::unique_ptr<PulseHost>(new PulseHost(std::move(*connection), treatment));
}

Result<std::shared_ptr<PulseConnection>> PulseHost::connection() {
  std::lock_guard guard(mutex_);
  bool ready = false;
  {
    auto held = connection_->lock();
    ready = connection_->ready();
  }
  if (!ready) {
    auto fresh = PulseConnection::connect();
    if (!fresh) return std::move(fresh).take_error();
    connection_ = std::move(*fresh);
  }
  return connection_;
}

Result<std::vector<AudioDevice>> PulseHost::devices() {
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  std::vector<AudioDevice> keys;
  for (const auto& device : listing->devices)
    if (listing->listed(device)) keys.push_back(device.key());
  return keys;
}

bool PulseHost::offers(AudioDevice device, Direction direction) {
  return (device.key % 2 == 1) == is_source(direction);
}

std::optional<std::string> PulseHost::name(AudioDevice device) {
  auto connection = this->connection();
  if (!connection) return std::nullopt;
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::nullopt;
  const PulseDevice* found = listing->find(device);
  if (!found) return std::nullopt;
  return found->description;
}

std::optional<AudioDevice> PulseHost::default_device(Direction direction) {
  auto connection = this->connection();
  if (!connection) return std::nullopt;
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::nullopt;
  const bool source = is_source(direction);
  const PulseDevice* found =
      listing->find_name(source, source ? listing->default_source : listing->default_sink);
  if (!found) return std::nullopt;
  return found->key();
}

Result<StreamConfig> PulseHost::default_config(AudioDevice device, Direction direction) {
  if (!offers(device, direction)) return fail(kDeviceNotFound);
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  const PulseDevice* found = listing->find(device);
  if (!found) return fail(kDeviceNotFound);
  return StreamConfig{found->spec.channels, found->spec.rate, sample_format_of(found->spec.format)};
}

Result<std::unique_ptr<AudioStream>> PulseHost::build_input_stream(
    AudioDevice device, const StreamConfig& config, std::unique_ptr<InputHandler> handler) {
  auto connection = this->connection();
  if (!connection) return std::move(connection).take_error();
  auto listing = list_pulse_devices(**connection);
  if (!listing) return std::move(listing).take_error();
  const PulseDevice* found = listing->find(device);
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
