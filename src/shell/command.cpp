/*
 * Keeps commands by name and turns a call into prepared work. prepare finds the spec, checks the
 * argument object, runs its bind to decode the arguments and wraps the resulting work with
 * guard_work. caught is the shared boundary for both the bind step and the later work, so an
 * exception from either becomes a failed Result instead of leaving the call.
 */
#include "shell/command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "shell/arguments.h"

namespace lyrafold {
namespace {

// Runs one step of a call; an escaping exception becomes the command's failure sentence.
template <class Step>
auto caught(std::string_view name, Step&& step) -> decltype(step()) {
  const std::string quoted = "„" + std::string(name) + "“";
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return fail("Für den Befehl " + quoted + " reicht der Arbeitsspeicher nicht.");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lyrafold: Befehl %s: %s\n", std::string(name).c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "lyrafold: Befehl %s: unbekannte Ausnahme\n", std::string(name).c_str());
  }
  return fail("Der Befehl " + quoted + " ist an einem internen Fehler gescheitert.");
}

}  // namespace

CommandWork guard_work(std::string name, CommandWork work) {
  return [name = std::move(name), work = std::move(work)]() -> Result<Answer> {
    return caught(name, work);
  };
}

// A second spec with an existing name replaces the first in place and keeps its position, so names
// stay unique.
void CommandTable::add(CommandSpec spec) {
  const auto same = std::find_if(commands_.begin(), commands_.end(),
                                 [&](const CommandSpec& c) { return c.name == spec.name; });
  if (same != commands_.end()) {
    *same = std::move(spec);
    return;
  }
  commands_.push_back(std::move(spec));
}

Result<PreparedCall> CommandTable::prepare(std::string_view name, const Json& arguments) const {
  const auto spec = std::find_if(commands_.begin(), commands_.end(),
                                 [&](const CommandSpec& c) { return c.name == name; });
  if (spec == commands_.end()) return fail("Unbekannter Befehl „" + std::string(name) + "“.");
  if (auto checked = check_argument_object(arguments); !checked)
    return std::move(checked).take_error();
  // Decoding is guarded too, so a throwing decoder gives the internal-error sentence rather than
  // escaping prepare.
  auto work = caught(spec->name, [&] { return spec->bind(arguments); });
  if (!work) return std::move(work).take_error();
  return PreparedCall{spec->thread, guard_work(spec->name, std::move(*work))};
}

Result<Answer> CommandTable::call(std::string_view name, const Json& arguments) const {
  auto prepared = prepare(name, arguments);
  if (!prepared) return std::move(prepared).take_error();
  // Runs on the calling thread whatever the spec's thread setting says.
  return prepared->work();
}

}  // namespace lyrafold
