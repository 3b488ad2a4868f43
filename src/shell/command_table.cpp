/*
 * Wires the product commands to the audio, take-store and export functions. Each handler receives
 * the shared AudioState and its decoded arguments, forwards any failure unchanged and otherwise
 * converts the result: a value to JSON, an effect alone to JSON null, and a take's contents to raw
 * bytes. product_command_table registers every handler through bind_command with its decoder and
 * the thread it runs on; audio_prepare and server_clock are marked task, the rest main.
 */
#include "shell/command_table.h"

#include "audio/audio_start.h"
#include "audio/download_cache.h"
#include "audio/mix_export.h"
#include "audio/server_clock_exchange.h"
#include "audio/state_commands.h"
#include "audio/take_store.h"
#include "audio/text_export.h"
#include "shell/arguments.h"
#include "shell/runtime_info.h"

namespace lyrafold {
namespace {

// One function per command: decoded arguments in, JSON (or bytes) out. Commands whose
// handlers are not built yet say so; nothing claims work it did not do.

Result<Json> runtime_info_command(AudioState&, const NoArgs&) { return to_json(runtime_info()); }

Result<Json> audio_status_command(AudioState& state, const NoArgs&) {
  auto status = audio_status(state);
  if (!status) return std::move(status).take_error();
  return to_json(*status);
}

Result<Json> audio_clock_command(AudioState& state, const NoArgs&) {
  auto now = audio_clock(state);
  if (!now) return std::move(now).take_error();
  // The clock reading is wrapped in an object with a monotonicMs field rather than returned bare.
  return Json{{"monotonicMs", *now}};
}

// Without a device host (this build has none yet) both device commands say so.
Result<Json> audio_devices_command(AudioState& state, const NoArgs&) {
  auto devices = audio_devices(state);
  if (!devices) return std::move(devices).take_error();
  return to_json(*devices);
}

// Runs on a task: the download blocks this thread, not the window.
Result<Json> audio_prepare_command(AudioState& state, const PrepareArgs& args) {
  auto id = audio_prepare(state, args.url, args.origin);
  if (!id) return std::move(id).take_error();
  // Answers with the id the preparation returned, as JSON.
  return Json(std::move(*id));
}

// Runs on a task: the probes take the better part of a second.
Result<Json> server_clock_command(AudioState& state, const ServerClockArgs& args) {
  // With no audio host the command fails with the shared no-audio-system sentence before any
  // probe.
  if (!state.host) return fail(kNoAudioSystem);
  // A local copy of the host pointer keeps the host alive for the whole exchange; the clock lambda
  // reads it by reference.
  const std::shared_ptr<AudioHost> host = state.host;
  auto reading =
      server_clock_exchange([&] { return host->now(); }, args.origin, args.key, args.token);
  if (!reading) return std::move(reading).take_error();
  // The reading's fields are renamed one to one to the page's camelCase keys.
  return Json{{"offsetMs", reading->offset_ms},
              {"tripMs", reading->trip_ms},
              {"uncertaintyMs", reading->uncertainty_ms},
              {"takenAtMs", reading->taken_at_ms},
              {"probes", reading->probes},
              {"connections", reading->connections},
              {"spentMs", reading->spent_ms}};
}

Result<Json> audio_release_command(AudioState& state, const IdArgs& args) {
  if (auto released = audio_release(state, args.id); !released)
    return std::move(released).take_error();
  // Commands that only have an effect answer JSON null on success.
  return Json(nullptr);
}

Result<Json> audio_start_command(AudioState& state, const StartArgs& args) {
  if (auto started = audio_start(state, args.request); !started)
    return std::move(started).take_error();
  return Json(nullptr);
}

Result<Json> audio_stop_command(AudioState& state, const NoArgs&) {
  audio_stop(state);
  return Json(nullptr);
}

Result<Json> audio_takes_command(AudioState& state, const TakesArgs& args) {
  // Takes are listed from the data folders by user and session, not through the audio host.
  auto takes = list_takes(state.folders, args.user_id, args.session_id);
  if (!takes) return std::move(takes).take_error();
  return to_json(*takes);
}

Result<Bytes> audio_read_take_command(AudioState& state, const TakeRefArgs& args) {
  // Returns Bytes, which to_answer passes on as a binary answer instead of JSON.
  return read_take(state.folders, args.id, args.user_id);
}

Result<Json> audio_delete_take_command(AudioState& state, const TakeRefArgs& args) {
  if (auto deleted = delete_take(state.folders, args.id, args.user_id); !deleted)
    return std::move(deleted).take_error();
  return Json(nullptr);
}

Result<Json> audio_export_command(AudioState& state, const ExportArgs& args) {
  auto path = audio_export(state, args.id, args.extension, args.title);
  if (!path) return std::move(path).take_error();
  return Json(std::move(*path));
}

Result<Json> text_export_command(AudioState& state, const TextExportArgs& args) {
  auto path = text_export(state, args.text, args.extension, args.title);
  if (!path) return std::move(path).take_error();
  return Json(std::move(*path));
}

}  // namespace

// Registration order only sets the table's order; a later add with a name already present replaces
// the earlier spec.
CommandTable product_command_table(std::shared_ptr<AudioState> state) {
  using enum CommandThread;
  CommandTable table;
  table.add(bind_command("runtime_info", main, state, decode_no_args, runtime_info_command));
  table.add(bind_command("audio_status", main, state, decode_no_args, audio_status_command));
  table.add(bind_command("audio_clock", main, state, decode_no_args, audio_clock_command));
  table.add(bind_command("audio_devices", main, state, decode_no_args, audio_devices_command));
  // prepare hands task commands back with their thread so the caller can run them off the main
  // thread; main commands run where they are called.
  table.add(bind_command("audio_prepare", task, state, decode_prepare_args, audio_prepare_command));
  table.add(
      bind_command("server_clock", task, state, decode_server_clock_args, server_clock_command));
  table.add(bind_command("audio_release", main, state, decode_id_args, audio_release_command));
  table.add(bind_command("audio_start", main, state, decode_start_args, audio_start_command));
  table.add(bind_command("audio_stop", main, state, decode_no_args, audio_stop_command));
  table.add(bind_command("audio_takes", main, state, decode_takes_args, audio_takes_command));
  table.add(
      bind_command("audio_read_take", main, state, decode_take_ref_args, audio_read_take_command));
  table.add(bind_command("audio_delete_take", main, state, decode_take_ref_args,
                         audio_delete_take_command));
  table.add(bind_command("audio_export", main, state, decode_export_args, audio_export_command));
  table.add(bind_command("text_export", main, state, decode_text_export_args, text_export_command));
  return table;
}

}  // namespace lyrafold
