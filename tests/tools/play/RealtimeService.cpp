// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for RealtimeKit on a test's private bus used as the system bus.
// On each MakeThreadRealtime it prints what a real service checks, then
// grants the thread SCHED_RR itself (it runs as root in the tests):
//   call pid=<caller> tid=<thread> priority=<p> thread-of-caller=yes|no rttime=<soft>/<hard>
//   granted | not granted
#include <sched.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Used both as the bus name requested in main and as the interface name of the object.
constexpr const char* kName = "org.freedesktop.RealtimeKit1";
// Upper bound on the priority a caller may get; also served as MaxRealtimePriority.
constexpr std::int32_t kMaxPriority = 20;
// In microseconds; served as RTTimeUSecMax.
constexpr std::int64_t kMaxRuntime = 200000;

// "Max realtime timeout  200000  200000  us" from /proc/<pid>/limits.
std::string realtimeTimeout(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    // 20 is the length of the label, so only that line of the limits table is used.
    if (line.compare(0, 20, "Max realtime timeout") != 0) continue;
    // The two whitespace-separated fields after the label are the soft and hard limits, e.g.
    // "200000/200000"; if the file or line is missing the result is "?".
    std::istringstream fields(line.substr(20));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + "/" + hard;
  }
  return "?";
}

// Reads the thread id as a 64-bit and the priority as a 32-bit unsigned value, the "tu" signature;
// a malformed message returns -EINVAL, which sd-bus sends back as an error reply.
int makeThreadRealtime(sd_bus_message* m, void*, sd_bus_error* error) {
  std::uint64_t tid = 0;
  std::uint32_t priority = 0;
  if (sd_bus_message_read(m, "tu", &tid, &priority) < 0) return -EINVAL;
  sd_bus_creds* creds = nullptr;
  pid_t pid = 0;
  // The caller is identified by the pid the bus reports for the sender, not by anything in the
  // message; if either step fails the call is refused.
  if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_PID, &creds) < 0 || sd_bus_creds_get_pid(creds, &pid) < 0) {
    sd_bus_creds_unref(creds);
    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "unknown caller");
  }
  sd_bus_creds_unref(creds);
  // A thread id appears under /proc/<pid>/task only for threads of that process, so opening its
  // stat file tells whether the thread belongs to the caller.
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  const bool ours = std::ifstream(task + "/stat").good();
  // Printed before the decision so that refused calls also show in the log the test searches.
  std::printf("call pid=%d tid=%llu priority=%u thread-of-caller=%s rttime=%s\n", pid,
              static_cast<unsigned long long>(tid), priority, ours ? "yes" : "no",
              realtimeTimeout(static_cast<std::uint32_t>(pid)).c_str());
  sched_param param{};
  param.sched_priority = static_cast<int>(priority);
  // Short-circuit order means sched_setscheduler runs only for the caller's own thread at priority
  // 20 or below; SCHED_RESET_ON_FORK keeps children of the thread from inheriting SCHED_RR, and a
  // priority of 0 is rejected by the kernel for SCHED_RR.
  const bool granted = ours && priority <= kMaxPriority &&
                       sched_setscheduler(static_cast<pid_t>(tid), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
  std::printf("%s\n", granted ? "granted" : "not granted");
  // stdout goes to a log file and is fully buffered, so without the flush the test could wait on
  // lines still held in the buffer.
  std::fflush(stdout);
  if (!granted) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "not granted");
  // MakeThreadRealtime has no return values, hence the empty signature.
  return sd_bus_reply_method_return(m, "");
}

// Property getters append a constant whose type matches the signature given for the property in
// the vtable.
int getMaxPriority(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", kMaxPriority);
}

int getMaxRuntime(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "x", kMaxRuntime);
}

int getMinNice(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", -15);
}

// SD_BUS_VTABLE_UNPRIVILEGED lets callers without privileges invoke the method; the properties are
// constant.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", makeThreadRealtime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("MaxRealtimePriority", "i", getMaxPriority, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", getMaxRuntime, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinNiceLevel", "i", getMinNice, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

}  // namespace

// sd_bus_open_system follows DBUS_SYSTEM_BUS_ADDRESS, which the tests point at their private bus.
int main() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/RealtimeKit1", kName, kVtable, nullptr) < 0 ||
      sd_bus_request_name(bus, kName, 0) < 0) {
    std::printf("setup failed\n");
    return 1;
  }
  // Printed only once the object and name are both registered; the test waits for this line.
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    // Dispatches every queued message until none is left, then waits up to 100 ms; a failed wait,
    // such as the bus going away, ends the service with status 0.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    if (sd_bus_wait(bus, 100'000) < 0) return 0;
  }
}
