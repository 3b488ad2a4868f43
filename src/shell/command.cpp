#include "shell/command.h"

#include <algorithm>

#include "shell/arguments.h"

namespace lyrafold {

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
  auto work = spec->bind(arguments);
  if (!work) return std::move(work).take_error();
  return PreparedCall{spec->thread, std::move(*work)};
}

Result<Answer> CommandTable::call(std::string_view name, const Json& arguments) const {
  auto prepared = prepare(name, arguments);
  if (!prepared) return std::move(prepared).take_error();
  return prepared->work();
}

}  // namespace lyrafold
