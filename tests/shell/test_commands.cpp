/*
 * Registers commands for test automation, each bound to the shared AudioState and an argument
 * decoder through bind_command. They answer a patterned byte block, sleep on a task thread and
 * report whether they ran on the main thread, close the main window, read the audio position
 * together with its clock instant, or throw. main_thread_id remembers the thread of its first
 * call, so add_test_commands calls it while still on the main thread, before any task can.
 */
#include "test_commands.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "audio/audio_start.h"
#include "audio/state_commands.h"
#include "shell/arguments.h"

namespace lyrafold {
namespace {

struct CountArgs {
  double count = 0;
};

// Both decoders fill the same CountArgs; this one reads the key "size", decode_ms reads "ms".
Result<CountArgs> decode_size(const Json& arguments) {
  ArgumentReader in(arguments, "");
  CountArgs args;
  in.number("size", args.count);
  return std::move(in).finish(args);
}

Result<CountArgs> decode_ms(const Json& arguments) {
  ArgumentReader in(arguments, "");
  CountArgs args;
  in.number("ms", args.count);
  return std::move(in).finish(args);
}

Result<Bytes> test_bytes(AudioState&, const CountArgs& args) {
  // Written as a negated range so NaN is refused too, since every comparison with NaN is false; 4
  // is the least size that holds the RIFF prefix.
  if (!(args.count >= 4 && args.count <= 64e6)) return fail("Ungültige Größe.");
  Bytes bytes(static_cast<std::size_t>(args.count));
  const char riff[] = "RIFF";
  // Example: size 6 gives R I F F 4 5; past the prefix each byte equals its index mod 256, so a
  // receiver can check every offset.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = i < 4 ? static_cast<std::uint8_t>(riff[i]) : static_cast<std::uint8_t>(i % 256);
  return bytes;
}

std::thread::id main_thread_id() {
  // The function-local static is set once, on the first call, by whichever thread makes that call.
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}

Result<Json> test_wait(AudioState&, const CountArgs& args) {
  // The millisecond count is rounded to the nearest whole number, halves away from zero, so 2.5
  // sleeps 3 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::lround(args.count)));
  return Json{{"ms", args.count}, {"mainThread", std::this_thread::get_id() == main_thread_id()}};
}

Result<Json> test_close_window(AudioState&, const NoArgs&) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // Only toplevels whose role is "main" are closed; any other windows stay open.
    if (g_strcmp0(gtk_window_get_role(window), "main") == 0) gtk_window_close(window);
  }
  // Only the list is freed; the windows themselves still belong to GTK.
  g_list_free(windows);
  return Json(nullptr);
}

// The position heard and the engine clock's instant it holds for, read together: timelines of
// two apps on one machine compare at the same instants without the bridge's trips in between.
Result<Json> test_audio_position(AudioState& state, const NoArgs&) {
  if (!state.host) return fail(kNoAudioSystem);
  // The instant is read once and the status is taken at it, so positionMs and monotonicMs describe
  // the same moment.
  const MonotonicTime now = state.host->now();
  auto status = audio_status_at(state, now);
  if (!status) return std::move(status).take_error();
  return Json{{"running", status->running},
              {"positionMs", status->position_ms},
              {"monotonicMs", static_cast<double>(now.count()) / 1e6}};
}

// A handler that fails the way a bug would: by throwing, on the main thread.
Result<Json> test_throw(AudioState&, const NoArgs&) { throw std::logic_error("test_throw"); }

}  // namespace

void add_test_commands(CommandTable& table, std::shared_ptr<AudioState> state) {
  main_thread_id();  // registered on the main thread
  using enum CommandThread;
  table.add(bind_command("test_bytes", main, state, decode_size, test_bytes));
  table.add(bind_command("test_wait", task, state, decode_ms, test_wait));
  table.add(bind_command("test_close_window", main, state, decode_no_args, test_close_window));
  table.add(bind_command("test_audio_position", main, state, decode_no_args, test_audio_position));
  table.add(bind_command("test_throw", main, state, decode_no_args, test_throw));
}

}  // namespace lyrafold
