#pragma once
// The command channel's table: a call names a command and passes one JSON object; the table
// decodes the arguments and hands back the work that runs the handler, to be run on the main
// thread or on a task.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace lyrafold {

using Bytes = std::vector<std::uint8_t>;
// A JSON result, or raw bytes delivered as a binary response.
using Answer = std::variant<Json, Bytes>;

enum class CommandThread { main, task };

using CommandWork = std::function<Result<Answer>()>;

struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::main;
  // Decodes the argument object; on success the work that runs the handler with it.
  std::function<Result<CommandWork>(const Json& arguments)> bind;
};

struct PreparedCall {
  CommandThread thread = CommandThread::main;
  CommandWork work;  // never throws: see guard_work
};

// The command boundary: the work answers as before, but an exception that escapes it becomes
// a German sentence naming the command (its own text goes to standard error), so that no
// command can end the app, whichever thread it runs on.
CommandWork guard_work(std::string name, CommandWork work);

class CommandTable {
 public:
  void add(CommandSpec spec);

  // Selects the command by exact name and decodes its arguments; the shell's own error for an
  // unknown name or a bad argument, and then no handler has run. The work is guarded.
  Result<PreparedCall> prepare(std::string_view name, const Json& arguments) const;

  // prepare + work on the calling thread.
  Result<Answer> call(std::string_view name, const Json& arguments) const;

 private:
  std::vector<CommandSpec> commands_;
};

template <class T>
Result<Answer> to_answer(Result<T> result) {
  if (!result) return std::move(result).take_error();
  return Answer(std::move(*result));
}

// A command whose handler takes the shared object and the decoded arguments.
template <class Shared, class Args, class Value>
CommandSpec bind_command(std::string name, CommandThread thread, std::shared_ptr<Shared> shared,
                         Result<Args> (*decode)(const Json&),
                         Result<Value> (*handler)(Shared&, const Args&)) {
  CommandSpec spec;
  spec.name = std::move(name);
  spec.thread = thread;
  spec.bind = [shared, decode, handler](const Json& arguments) -> Result<CommandWork> {
    auto args = decode(arguments);
    if (!args) return std::move(args).take_error();
    // The work keeps the shared object alive: a task may outlive the window.
    return CommandWork([shared, handler, decoded = std::move(*args)]() {
      return to_answer(handler(*shared, decoded));
    });
  };
  return spec;
}

}  // namespace lyrafold
