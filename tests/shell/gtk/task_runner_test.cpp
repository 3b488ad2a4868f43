#include "shell/gtk/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "shell/arguments.h"

namespace lyrafold {
namespace {

// A task's answer arrives on the thread that iterates the context, and the context keeps
// serving other work while the task blocks.
TEST(TaskRunner, AnswerHopsBackToTheMainContextWhileItKeepsRunning) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> release{false};
  std::thread::id worker_id, delivered_on;
  std::optional<Result<Answer>> answer;

  run_task(
      context,
      [&]() -> Result<Answer> {
        worker_id = std::this_thread::get_id();
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Answer(Json("fertig"));
      },
      [&](Result<Answer> result) {
        delivered_on = std::this_thread::get_id();
        answer.emplace(std::move(result));
      });

  // Other main-thread work runs while the task blocks.
  bool other_ran = false;
  g_main_context_invoke(
      context,
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &other_ran);
  while (!other_ran) g_main_context_iteration(context, TRUE);
  EXPECT_FALSE(answer.has_value());

  release = true;
  while (!answer) g_main_context_iteration(context, TRUE);
  EXPECT_NE(worker_id, main_id);
  EXPECT_EQ(delivered_on, main_id);
  ASSERT_TRUE(answer->ok());
  EXPECT_EQ(std::get<Json>(**answer), "fertig");

  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// The task thread runs a command's guarded work: a throwing handler answers, it does not end
// the process.
TEST(TaskRunner, AThrowingHandlerBecomesAnErrorAnswer) {
  CommandTable table;
  table.add(bind_command(
      "kaputt", CommandThread::task, std::make_shared<int>(0), decode_no_args,
      +[](int&, const NoArgs&) -> Result<Json> { throw std::runtime_error("kaputt"); }));
  auto call = table.prepare("kaputt", Json::object());
  ASSERT_TRUE(call.ok());
  GMainContext* context = g_main_context_new();
  std::optional<Result<Answer>> answer;
  run_task(context, std::move(call->work),
           [&](Result<Answer> result) { answer.emplace(std::move(result)); });
  while (!answer) g_main_context_iteration(context, TRUE);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "Der Befehl „kaputt“ ist an einem internen Fehler gescheitert.");
  g_main_context_unref(context);
}

}  // namespace
}  // namespace lyrafold
