// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a desktop sound server on a test's private session bus: it
// holds or takes org.freedesktop.ReserveDevice1.Audio<N> the way one does,
// and prints what happens as lines ("ready", "asked 10 yes", "lost",
// "reacquired", "took").
//
//   reservation-holder CARD PRIORITY NAME hold|refuse|silent|take [DELAY_MS]
//
// hold: owns the name, lets go to any asker whose priority is not lower than
//       its own, and takes the name back as soon as it is free again.
// refuse: owns the name and never lets go.
// silent: owns the name and never answers a request.
// take: waits for another owner, DELAY_MS later asks it to release the card
//       and takes the name.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* kInterface = "org.freedesktop.ReserveDevice1";

struct Holder {
  std::string service;
  std::string path;
  std::string name;
  std::int32_t priority = 0;
  std::string mode;
  bool owned = false;
  bool lost = false;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int onRequestRelease(sd_bus_message* m, void* data, sd_bus_error*) {
  auto& h = *static_cast<Holder*>(data);
  std::int32_t asker = 0;
  if (sd_bus_message_read(m, "i", &asker) < 0) return -EINVAL;
  if (h.mode == "silent") {
    // Never answers: the asker waits out its own timeout.
    say("asked " + std::to_string(asker) + " silent");
    return 1;
  }
  const bool yes = h.mode == "hold" && asker >= h.priority;
  say("asked " + std::to_string(asker) + (yes ? " yes" : " no"));
  return sd_bus_reply_method_return(m, "b", yes ? 1 : 0);
}

int getPriority(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", static_cast<Holder*>(data)->priority);
}

int getName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", static_cast<Holder*>(data)->name.c_str());
}

int getDevice(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "Test Card");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RequestRelease", "i", "b", onRequestRelease, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Priority", "i", getPriority, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ApplicationName", "s", getName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ApplicationDeviceName", "s", getDevice, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

int onNameLost(sd_bus_message* m, void* data, sd_bus_error*) {
  auto& h = *static_cast<Holder*>(data);
  const char* name = nullptr;
  if (sd_bus_message_read(m, "s", &name) >= 0 && name != nullptr && h.service == name) {
    h.owned = false;
    h.lost = true;
    say("lost");
  }
  return 0;
}

// The owner of our service changed: take it back when nobody has it.
int onOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  auto& h = *static_cast<Holder*>(data);
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || h.service != name) return 0;
  if (h.mode == "hold" && h.lost && after != nullptr && after[0] == '\0') {
    if (sd_bus_request_name(sd_bus_message_get_bus(m), h.service.c_str(), SD_BUS_NAME_ALLOW_REPLACEMENT) >= 0) {
      h.owned = true;
      h.lost = false;
      say("reacquired");
    }
  }
  return 0;
}

bool hasOtherOwner(sd_bus* bus, const Holder& h) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetNameOwner", &error, &reply, "s", h.service.c_str());
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return r >= 0;
}

bool take(sd_bus* bus, Holder& h) {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  sd_bus_message* reply = nullptr;
  int yes = 0;
  int r = sd_bus_call_method(bus, h.service.c_str(), h.path.c_str(), kInterface, "RequestRelease", &error, &reply, "i",
                             h.priority);
  if (r >= 0) r = sd_bus_message_read(reply, "b", &yes);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  if (r < 0 || yes == 0) {
    say("refused");
    return false;
  }
  r = sd_bus_request_name(bus, h.service.c_str(), SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_REPLACE_EXISTING);
  h.owned = r >= 0;
  say(h.owned ? "took" : "could not take");
  return h.owned;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: reservation-holder CARD PRIORITY NAME hold|refuse|take [DELAY_MS]\n");
    return 2;
  }
  Holder h;
  h.service = std::string("org.freedesktop.ReserveDevice1.Audio") + argv[1];
  h.path = std::string("/org/freedesktop/ReserveDevice1/Audio") + argv[1];
  h.priority = std::atoi(argv[2]);
  h.name = argv[3];
  h.mode = argv[4];
  const int delayMs = argc > 5 ? std::atoi(argv[5]) : 0;

  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) {
    say("no bus");
    return 1;
  }
  if (sd_bus_add_object_vtable(bus, nullptr, h.path.c_str(), kInterface, kVtable, &h) < 0 ||
      sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameLost", onNameLost, &h) < 0 ||
      sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameOwnerChanged", onOwnerChanged, &h) < 0) {
    say("setup failed");
    return 1;
  }
  if (h.mode == "take") {
    while (!hasOtherOwner(bus, h)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    say("ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    take(bus, h);
  } else {
    if (sd_bus_request_name(bus, h.service.c_str(), SD_BUS_NAME_ALLOW_REPLACEMENT) < 0) {
      say("name taken");
      return 1;
    }
    h.owned = true;
    say("ready");
  }
  for (;;) {
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    if (sd_bus_wait(bus, 100'000) < 0) return 0;
  }
}
