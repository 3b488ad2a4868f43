/*
 * Runs a command's work on a detached thread and posts the answer back to the given GMainContext.
 * There `deliver` calls `done` with the moved answer, and `destroy_job` then frees the Job. The
 * context is referenced before the thread starts and released after the result is queued, so it
 * stays alive meanwhile.
 */
#include "shell/gtk/task_runner.h"

#include <memory>
#include <optional>
#include <thread>

namespace lyrafold {
namespace {

struct Job {
  CommandWork work;
  AnswerCallback done;
  std::optional<Result<Answer>> answer;
};

gboolean deliver(gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->done(std::move(*job->answer));
  return G_SOURCE_REMOVE;
}

void destroy_job(gpointer data) { std::unique_ptr<Job>(static_cast<Job*>(data)).reset(); }

}  // namespace

void run_task(GMainContext* context, CommandWork work, AnswerCallback done) {
  auto job = std::make_unique<Job>(Job{std::move(work), std::move(done), std::nullopt});
  g_main_context_ref(context);
  // Detached: a download may outlive the window; the work holds what it needs alive.
  std::thread([context, job = std::move(job)]() mutable {
    job->answer.emplace(job->work());
    // Ownership of the Job passes to GLib here, and destroy_job is its destroy notifier.
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, deliver, job.release(), destroy_job);
    g_main_context_unref(context);
  }).detach();
}

}  // namespace lyrafold
