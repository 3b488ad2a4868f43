#pragma once
// Runs a command's work on a thread of its own and hands the answer back on the main context,
// where WebKit objects may be touched.

#include <glib.h>

#include <functional>

#include "shell/command.h"

namespace lyrafold {

using AnswerCallback = std::function<void(Result<Answer>)>;

// `done` runs on `context` (its owner thread) once `work` has finished. The work must not throw
// (a command's work is guarded by CommandTable::prepare).
void run_task(GMainContext* context, CommandWork work, AnswerCallback done);

}  // namespace lyrafold
