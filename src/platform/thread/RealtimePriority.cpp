// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/thread/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/debug/DebugOutput.h"

namespace platform {

namespace {

// Well above ordinary work, below the kernel's own watchdog at 99.
constexpr int kFifoPriority = 70;
// Half a second, in the microseconds that sd_bus_set_method_call_timeout takes.
constexpr std::uint64_t kCallTimeoutUs = 500'000;

// Owns the bus connection and flushes and releases it when the scope ends, so each return path in
// askService needs no cleanup of its own.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

// Starts zeroed, so it can be freed at scope end whether or not a call filled it.
struct BusError {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  ~BusError() { sd_bus_error_free(&error); }
};

// The services refuse a thread whose process could keep a core forever: the
// CPU time it may use without sleeping is capped first, no higher than they allow.
bool capRealtimeRuntime(std::int64_t maxMicroseconds) {
  // A zero or negative limit read from the service cannot become an RLIMIT_RTTIME cap, so no
  // request is made.
  if (maxMicroseconds <= 0) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  const auto cap = static_cast<rlim_t>(maxMicroseconds);
  // Already within the cap, so nothing changes. For example, a hard limit of 200000 with a cap of
  // 200000 returns true.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= cap && limit.rlim_cur <= limit.rlim_max) return true;
  // Only ever lowers the limits. An unlimited hard limit becomes the cap, a finite one becomes the
  // smaller of the two, and the soft limit is pulled down to the hard one.
  limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? cap : std::min(limit.rlim_max, cap);
  limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

// One of the two services: read its limits, cap our run time, ask for this
// thread at the highest priority it allows up to ours.
bool askService(bool systemBus, const char* service, const char* path, const char* interface, const char* method) {
  Bus b;
  // Set back to null so that Bus's destructor has nothing to release after a failed open.
  if ((systemBus ? sd_bus_open_system(&b.bus) : sd_bus_open_user(&b.bus)) < 0) {
    b.bus = nullptr;
    return false;
  }
  sd_bus_set_method_call_timeout(b.bus, kCallTimeoutUs);
  std::int32_t maxPriority = 0;
  std::int64_t maxRuntime = 0;
  BusError e1, e2, e3;
  // Both limits must be read before anything changes. If either read fails, the run-time limit is
  // left untouched and no request is sent.
  if (sd_bus_get_property_trivial(b.bus, service, path, interface, "MaxRealtimePriority", &e1.error, 'i',
                                  &maxPriority) < 0 ||
      sd_bus_get_property_trivial(b.bus, service, path, interface, "RTTimeUSecMax", &e2.error, 'x', &maxRuntime) < 0)
    return false;
  // The requested priority is at least 1 and at most the lower of 70 and the service's maximum.
  // For example, a maximum of 20 gives 20, and 99 gives 70.
  const auto priority = static_cast<std::uint32_t>(std::clamp(maxPriority, 1, kFifoPriority));
  if (!capRealtimeRuntime(maxRuntime)) return false;
  // The thread is named by its kernel thread id. The portal's method also takes the process id,
  // hence the bus signatures "tu" and "ttu".
  const auto tid = static_cast<std::uint64_t>(gettid());
  const std::string call = method;
  const int r =
      call == "MakeThreadRealtime"
          ? sd_bus_call_method(b.bus, service, path, interface, method, &e3.error, nullptr, "tu", tid, priority)
          : sd_bus_call_method(b.bus, service, path, interface, method, &e3.error, nullptr, "ttu",
                               static_cast<std::uint64_t>(getpid()), tid, priority);
  if (r < 0) {
    debugOutput((std::string("[INFO] ") + service +
                 " refused real time: " + (e3.error.message != nullptr ? e3.error.message : "no answer") + "\n")
                    .c_str());
  }
  return r >= 0;
}

}  // namespace

const char* realtimeRouteName(RealtimeRoute route) {
  switch (route) {
    case RealtimeRoute::Fifo: return "fifo";
    case RealtimeRoute::RealtimeKit: return "rtkit";
    case RealtimeRoute::Portal: return "portal";
    case RealtimeRoute::None: break;
  }
  return "none";
}

RealtimeRoute raiseToRealtimePriority() {
  RealtimeRoute route = RealtimeRoute::None;
  sched_param param{};
  param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), kFifoPriority);
  // Setting SCHED_FIFO directly needs privilege or an rtprio limit. If it fails, RealtimeKit on
  // the system bus and then the portal on the user bus are asked in turn, and the chain stops at
  // the first grant.
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
    route = RealtimeRoute::Fifo;
  } else if (askService(true, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                        "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
    route = RealtimeRoute::RealtimeKit;
  } else if (askService(false, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                        "org.freedesktop.portal.Realtime", "MakeThreadRealtimeWithPID")) {
    route = RealtimeRoute::Portal;
  }
  debugOutput((std::string("[INFO] real-time priority: ") + realtimeRouteName(route) + "\n").c_str());
  return route;
}

}  // namespace platform
