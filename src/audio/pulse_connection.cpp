/*
 * Opens a libpulse threaded mainloop with its context, connects without starting a server, and
 * blocks until the context is ready or has failed. The state callback only signals the mainloop,
 * and every waiter holds the lock and re-reads state after waking. wait(op) applies the same
 * pattern to server operations and cancels them once the context leaves ready. The destructor
 * stops the loop thread before it detaches and releases the context.
 */
#include "audio/pulse_connection.h"

namespace lyrafold {
namespace {

// Runs on the mainloop thread with the lock held; it only wakes waiters, who check the state
// themselves.
void context_changed(pa_context*, void* userdata) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

Result<std::shared_ptr<PulseConnection>> PulseConnection::connect() {
  // Plain new, because the constructor is private and make_shared cannot reach it.
  std::shared_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  // On early return the destructor frees only what was created, since it checks each pointer for
  // null.
  if (!connection->loop_) return fail("Audiosystem nicht erreichbar.");
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lyrafold");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "lyrafold");
  connection->context_ = pa_context_new_with_proplist(
      pa_threaded_mainloop_get_api(connection->loop_), "Lyrafold", props);
  pa_proplist_free(props);
  if (!connection->context_) return fail("Audiosystem nicht erreichbar.");
  pa_context_set_state_callback(connection->context_, context_changed, connection->loop_);
  if (pa_threaded_mainloop_start(connection->loop_) < 0)
    return fail("Audiosystem nicht erreichbar.");

  // Connecting and the state loop run under the lock, so a signal cannot slip in between reading
  // the state and waiting.
  auto held = connection->lock();
  // A null server means the default one, and PA_CONTEXT_NOAUTOSPAWN starts none when no server is
  // running.
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail("Audiosystem nicht erreichbar: " + connection->last_error());
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(connection->context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state))
      return fail("Audiosystem nicht erreichbar: " + connection->last_error());
    connection->wait();
  }
  return connection;
}

PulseConnection::~PulseConnection() {
  // Stopping first joins the loop thread, so no callback runs during teardown.
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

bool PulseConnection::wait(pa_operation* op) const {
  if (!op) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    // A context that is no longer ready will not finish the operation, so it is cancelled rather
    // than waited on forever.
    if (!ready()) {
      pa_operation_cancel(op);
      break;
    }
    wait();
  }
  // A cancelled operation is not DONE, so the result is false.
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

}  // namespace lyrafold
