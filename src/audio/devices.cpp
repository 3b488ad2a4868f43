/*
 * Turns one host listing per call into display names, a device chosen by exact name, or an opened
 * stream. Display lists keep only devices that offer the direction and have a name; selection
 * compares info.name, so an unnamed device never matches a given name. Opening picks an adapter by
 * sample format before asking the host to build the stream.
 */
#include "audio/devices.h"

#include <cstdint>

namespace lyrafold {
namespace {

// Empty when the listing names no default, when that default is not among its devices, or when the
// device has no name.
std::optional<std::string> default_name(const DeviceListing& listing, Direction direction) {
  const auto device = listing.default_device(direction);
  if (!device) return std::nullopt;
  const DeviceInfo* info = listing.find(*device);
  if (!info) return std::nullopt;
  return info->name;
}

std::vector<std::string> names_offering(const DeviceListing& listing, Direction direction) {
  std::vector<std::string> names;
  for (const DeviceInfo& info : listing.devices)
    if (info.offers(direction) && info.name) names.push_back(*info.name);
  return names;
}

// Instantiates Adapter for the format's sample type and moves the callback state into it; i16, u16
// and f32 are the only formats handled, any other fails with the given message.
template <class Handler, template <class> class Adapter, class State>
Result<std::unique_ptr<Handler>> adapter_for(SampleFormat format, State&& state,
                                             const char* unsupported) {
  switch (format) {
    case SampleFormat::i16:
      return std::unique_ptr<Handler>(std::make_unique<Adapter<std::int16_t>>(std::move(state)));
    case SampleFormat::u16:
      return std::unique_ptr<Handler>(std::make_unique<Adapter<std::uint16_t>>(std::move(state)));
    case SampleFormat::f32:
      return std::unique_ptr<Handler>(std::make_unique<Adapter<float>>(std::move(state)));
    default:
      return fail(unsupported);
  }
}

}  // namespace

Result<AudioDevices> list_audio_devices(AudioHost& host) {
  const auto listing = host.devices();
  if (!listing) return fail(listing.error());
  AudioDevices listed;
  listed.default_input = default_name(*listing, Direction::input);
  listed.default_output = default_name(*listing, Direction::output);
  listed.inputs = names_offering(*listing, Direction::input);
  listed.outputs = names_offering(*listing, Direction::output);
  return listed;
}

Result<AudioDevice> select_audio_device(AudioHost& host, Direction direction,
                                        const std::optional<std::string>& name) {
  const auto listing = host.devices();
  if (!listing) return fail(listing.error());
  // Without a name the listing's default for the direction is returned as it is.
  if (!name) {
    const auto device = listing->default_device(direction);
    if (!device) return fail(kNoDefaultDevice);
    return *device;
  }
  std::optional<AudioDevice> found;
  // The whole listing is scanned so that a second device with the same name offering this
  // direction is an error instead of a silent first pick.
  for (const DeviceInfo& info : listing->devices) {
    if (!info.offers(direction) || info.name != *name) continue;
    if (found) return fail(kDuplicateDeviceName);
    found = info.device;
  }
  if (!found) return fail(kDeviceGone);
  return *found;
}

Result<std::unique_ptr<AudioStream>> open_output_stream(AudioHost& host, AudioDevice device,
                                                        const StreamConfig& config,
                                                        OutputCallbackState state) {
  auto handler = adapter_for<OutputHandler, OutputAdapter>(config.format, std::move(state),
                                                           kOutputFormatUnsupported);
  if (!handler) return std::move(handler).take_error();
  auto stream = host.build_output_stream(device, config, std::move(*handler));
  // The host's message follows the prefix after one space.
  if (!stream) return fail(std::string(kOutputBuildFailed) + " " + stream.error());
  return stream;
}

Result<std::unique_ptr<AudioStream>> open_input_stream(AudioHost& host, AudioDevice device,
                                                       const StreamConfig& config,
                                                       InputCallbackState state) {
  auto handler = adapter_for<InputHandler, InputAdapter>(config.format, std::move(state),
                                                         kInputFormatUnsupported);
  if (!handler) return std::move(handler).take_error();
  auto stream = host.build_input_stream(device, config, std::move(*handler));
  if (!stream) return fail(std::string(kInputBuildFailed) + " " + stream.error());
  return stream;
}

}  // namespace lyrafold
