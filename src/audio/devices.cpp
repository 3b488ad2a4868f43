#include "audio/devices.h"

#include <cstdint>

namespace lyrafold {
namespace {

std::optional<std::string> default_name(AudioHost& host, Direction direction) {
  const auto device = host.default_device(direction);
  if (!device) return std::nullopt;
  return host.name(*device);
}

Result<std::vector<std::string>> names_offering(AudioHost& host, Direction direction) {
  auto devices = host.devices();
  if (!devices) return std::move(devices).take_error();
  std::vector<std::string> names;
  for (const AudioDevice device : *devices) {
    if (!host.offers(device, direction)) continue;
    if (auto name = host.name(device)) names.push_back(std::move(*name));
  }
  return names;
}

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
  AudioDevices listed;
  listed.default_input = default_name(host, Direction::input);
  listed.default_output = default_name(host, Direction::output);
  auto inputs = names_offering(host, Direction::input);
  if (!inputs) return std::move(inputs).take_error();
  auto outputs = names_offering(host, Direction::output);
  if (!outputs) return std::move(outputs).take_error();
  listed.inputs = std::move(*inputs);
  listed.outputs = std::move(*outputs);
  return listed;
}

Result<AudioDevice> select_audio_device(AudioHost& host, Direction direction,
                                        const std::optional<std::string>& name) {
  auto devices = host.devices();
  if (!devices) return std::move(devices).take_error();
  if (!name) {
    const auto device = host.default_device(direction);
    if (!device) return fail(kNoDefaultDevice);
    return *device;
  }
  std::optional<AudioDevice> found;
  for (const AudioDevice device : *devices) {
    if (!host.offers(device, direction)) continue;
    const auto device_name = host.name(device);
    if (!device_name || *device_name != *name) continue;
    if (found) return fail(kDuplicateDeviceName);
    found = device;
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
