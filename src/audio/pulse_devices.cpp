/*
 * Reads server info, sinks and sources in three requests issued one after another under the
 * connection lock, and fills one PulseListing from their callbacks on the mainloop thread. Each
 * callback reaches the listing through Query and signals the connection once its request ends.
 * That signal wakes the waiting list_pulse_devices.
 */
#include "audio/pulse_devices.h"

namespace lyrafold {
namespace {

// Both pointers refer to list_pulse_devices' locals, so the callbacks write into the listing that
// call returns.
struct Query {
  const PulseConnection* connection;
  PulseListing* listing;
};

// Keeps a missing description apart from an empty one.
std::optional<std::string> text(const char* value) {
  if (!value) return std::nullopt;
  return std::string(value);
}

void on_server(pa_context*, const pa_server_info* info, void* userdata) {
  auto* query = static_cast<Query*>(userdata);
  if (info) {
    // A missing default name becomes empty, and find_name then matches only a device named empty.
    query->listing->default_sink = info->default_sink_name ? info->default_sink_name : "";
    query->listing->default_source = info->default_source_name ? info->default_source_name : "";
  }
  query->connection->signal();
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* query = static_cast<Query*>(userdata);
  // List callbacks arrive once per entry with eol 0 and then once more with eol nonzero, so only
  // eol 0 carries a device.
  if (eol == 0 && info)
    query->listing->devices.push_back(
        {info->index, false, info->name, text(info->description), info->sample_spec, false});
  if (eol != 0) query->connection->signal();
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* query = static_cast<Query*>(userdata);
  if (eol == 0 && info)
    query->listing->devices.push_back({info->index, true, info->name, text(info->description),
                                       info->sample_spec,
                                       info->monitor_of_sink != PA_INVALID_INDEX});
  if (eol != 0) query->connection->signal();
}

}  // namespace

const PulseDevice* PulseListing::find(AudioDevice key) const {
  for (const auto& device : devices)
    if (device.key().key == key.key) return &device;
  return nullptr;
}

const PulseDevice* PulseListing::find_name(bool source, const std::string& name) const {
  for (const auto& device : devices)
    if (device.source == source && device.name == name) return &device;
  return nullptr;
}

bool PulseListing::listed(const PulseDevice& device) const {
  // A monitor source is listed only when its name equals the default source.
  return !device.monitor || device.name == default_source;
}

Result<PulseListing> list_pulse_devices(const PulseConnection& connection) {
  PulseListing listing;
  Query query{&connection, &listing};
  auto held = connection.lock();
  pa_context* context = connection.context();
  // The && operators short-circuit, so a failed request skips the later ones and the listing is
  // discarded.
  const bool ok = connection.wait(pa_context_get_server_info(context, on_server, &query)) &&
                  connection.wait(pa_context_get_sink_info_list(context, on_sink, &query)) &&
                  connection.wait(pa_context_get_source_info_list(context, on_source, &query));
  if (!ok) return fail("Audiogeräte können nicht gelesen werden: " + connection.last_error());
  return listing;
}

SampleFormat sample_format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
      return SampleFormat::i16;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
      return SampleFormat::f32;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
      return SampleFormat::i32;
    default:  // u8, A-law, µ-law
      return SampleFormat::i8;
  }
}

}  // namespace lyrafold
