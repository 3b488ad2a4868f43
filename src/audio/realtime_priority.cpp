#include "audio/realtime_priority.h"

#include <gio/gio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace lyrafold {
namespace {

// Low in the real-time range, as sound-server clients ask: above every normal thread, below the
// server and the system's own real-time threads.
constexpr int kRealtimePriority = 5;
constexpr int kRaisedNice = -11;
// The broker refuses processes that could hog a core: each real-time slice is capped.
constexpr rlim_t kRealtimeSlice_us = 200'000;
constexpr int kBusTimeout_ms = 500;

std::uint64_t thread_id() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

bool scheduler_grants() {
  sched_param param{};
  param.sched_priority = kRealtimePriority;
  return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// One call to the broker on the system bus; false on any refusal or when there is no broker.
bool broker_grants(const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    g_variant_unref(g_variant_ref_sink(arguments));
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
      "org.freedesktop.RealtimeKit1", method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kBusTimeout_ms, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool broker_grants_realtime() {
  rlimit slice{kRealtimeSlice_us, kRealtimeSlice_us};
  rlimit current{};
  if (getrlimit(RLIMIT_RTTIME, &current) == 0 && current.rlim_max != RLIM_INFINITY &&
      current.rlim_max < slice.rlim_max)
    slice = current;
  if (setrlimit(RLIMIT_RTTIME, &slice) != 0) return false;
  return broker_grants("MakeThreadRealtime",
                       g_variant_new("(tu)", static_cast<guint64>(thread_id()),
                                     static_cast<guint32>(kRealtimePriority)));
}

bool priority_raised() {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()), kRaisedNice) == 0) return true;
  return broker_grants(
      "MakeThreadHighPriority",
      g_variant_new("(ti)", static_cast<guint64>(thread_id()), static_cast<gint32>(kRaisedNice)));
}

}  // namespace

ThreadPriority raise_audio_thread() noexcept {
  if (scheduler_grants() || broker_grants_realtime()) return ThreadPriority::realtime;
  if (priority_raised()) return ThreadPriority::raised;
  return ThreadPriority::normal;
}

}  // namespace lyrafold
