// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/alsa/DeviceReservation.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/audio/alsa/SoundCards.h"
#include "platform/debug/DebugOutput.h"

namespace asio::alsa {

namespace {

constexpr const char* kInterface = "org.freedesktop.ReserveDevice1";
constexpr const char* kApplicationName = "Quelda";
// Calls to the bus daemon and property reads: both answer at once when alive.
constexpr std::uint64_t kCallTimeoutUs = 1'000'000;
// A holder closes its card before it answers.
constexpr std::uint64_t kReleaseTimeoutUs = 3'000'000;
// After a yes, the holder may still be giving up the name.
constexpr auto kReplaceWindow = std::chrono::seconds(1);

struct BusError {
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  ~BusError() { sd_bus_error_free(&error); }
};

struct Reply {
  sd_bus_message* m = nullptr;
  ~Reply() { sd_bus_message_unref(m); }
};

std::uint64_t monotonicNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

DeviceReservation::DeviceReservation(int card, std::string deviceName, Handlers handlers, std::int32_t priority)
    : card_(card),
      deviceName_(std::move(deviceName)),
      handlers_(std::move(handlers)),
      priority_(priority),
      service_("org.freedesktop.ReserveDevice1.Audio" + std::to_string(card)),
      path_("/org/freedesktop/ReserveDevice1/Audio" + std::to_string(card)) {}

DeviceReservation::~DeviceReservation() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
      // An eventfd write fails only on overflow; the thread is awake then anyway.
    }
    thread_.join();
  }
  if (bus_ != nullptr && held_) {
    // The holder we asked takes the card back as soon as the name is free.
    sd_bus_release_name(bus_, service_.c_str());
    platform::debugOutput(("[INFO] released " + service_ + "\n").c_str());
  }
  disconnect();
  if (wake_ >= 0) ::close(wake_);
}

void DeviceReservation::disconnect() {
  objectSlot_ = sd_bus_slot_unref(objectSlot_);
  lostSlot_ = sd_bus_slot_unref(lostSlot_);
  if (bus_ != nullptr) bus_ = sd_bus_flush_close_unref(bus_);
}

DeviceReservation::Outcome DeviceReservation::acquire(std::string& why) {
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("RequestRelease", "i", "b", &DeviceReservation::onRequestRelease, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_PROPERTY("Priority", "i", &DeviceReservation::getPriority, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("ApplicationName", "s", &DeviceReservation::getApplicationName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("ApplicationDeviceName", "s", &DeviceReservation::getDeviceName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_VTABLE_END,
  };

  if (sd_bus_open_user(&bus_) < 0) {
    bus_ = nullptr;
    return Outcome::NoBus;
  }
  sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
  // The object first, so a holder we ask can already read who we are.
  int r = sd_bus_add_object_vtable(bus_, &objectSlot_, path_.c_str(), kInterface, kVtable, this);
  if (r >= 0)
    r = sd_bus_match_signal(bus_, &lostSlot_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameLost", &DeviceReservation::onNameLost, this);
  if (r >= 0) r = sd_bus_request_name(bus_, service_.c_str(), SD_BUS_NAME_ALLOW_REPLACEMENT);
  if (r == -EEXIST) {
    BusError error;
    Reply call;
    Reply reply;
    int ok = 0;
    r = sd_bus_message_new_method_call(bus_, &call.m, service_.c_str(), path_.c_str(), kInterface, "RequestRelease");
    if (r >= 0) r = sd_bus_message_append(call.m, "i", priority_);
    if (r >= 0) r = sd_bus_call(bus_, call.m, kReleaseTimeoutUs, &error.error, &reply.m);
    if (r >= 0) r = sd_bus_message_read(reply.m, "b", &ok);
    if (r == -EINTR) {
      // A signal (Ctrl+C) cut the wait short: nobody refused anything.
      why = "interrupted while asking " + describePeer(service_) + " to release card " + std::to_string(card_);
      disconnect();
      return Outcome::Refused;
    }
    if (r < 0 || ok == 0) {
      why = "card " + std::to_string(card_) + " is in use by " + describePeer(service_) + ", which did not release it";
      disconnect();
      return Outcome::Refused;
    }
    askedHolder_ = true;
    const auto until = std::chrono::steady_clock::now() + kReplaceWindow;
    while ((r = sd_bus_request_name(bus_, service_.c_str(),
                                    SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_REPLACE_EXISTING)) == -EEXIST &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (r < 0 && r != -EALREADY) {
      why = "card " + std::to_string(card_) + " is still reserved by " + describePeer(service_);
      disconnect();
      return Outcome::Refused;
    }
  } else if (r < 0 && r != -EALREADY) {
    // A bus address that leads nowhere is the same as no bus.
    disconnect();
    return Outcome::NoBus;
  }
  held_ = true;
  platform::debugOutput(("[INFO] reserved " + service_ + "\n").c_str());

  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    // Without a thread nobody could answer a release request; keep the
    // reservation only as long as the connection, which is the same.
    return Outcome::Acquired;
  }
  thread_ = std::thread([this] { serve(); });
  return Outcome::Acquired;
}

void DeviceReservation::serve() {
  for (;;) {
    int r = 0;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) return;  // the bus went away, and our name with it
    if (!takenBy_.empty() && !reported_) {
      reported_ = true;
      const std::string taker = describePeer(takenBy_);
      platform::debugOutput(("[INFO] card taken by " + taker + "\n").c_str());
      if (handlers_.taken) handlers_.taken(taker);
      continue;
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {wake_, POLLIN, 0}};
    std::uint64_t until = 0;
    int timeout = -1;
    if (sd_bus_get_timeout(bus_, &until) > 0 && until != UINT64_MAX) {
      const std::uint64_t now = monotonicNowUs();
      timeout = until <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((until - now + 999) / 1000, INT_MAX));
    }
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if ((fds[1].revents & POLLIN) != 0) return;
  }
}

void DeviceReservation::closeDevice() {
  if (closed_) return;
  closed_ = true;
  if (handlers_.release) handlers_.release();
}

// "WirePlumber (pid 812)": the name a reservation holder gives itself, else
// its process as the bus daemon knows it.
std::string DeviceReservation::describePeer(const std::string& busName) {
  std::string text;
  char* name = nullptr;
  BusError error;
  if (sd_bus_get_property_string(bus_, busName.c_str(), path_.c_str(), kInterface, "ApplicationName", &error.error,
                                 &name) >= 0 &&
      name != nullptr) {
    text = name;
  }
  std::free(name);
  sd_bus_creds* creds = nullptr;
  pid_t pid = 0;
  if (sd_bus_get_name_creds(bus_, busName.c_str(), SD_BUS_CREDS_PID, &creds) >= 0 &&
      sd_bus_creds_get_pid(creds, &pid) >= 0 && pid > 0) {
    if (text.empty()) {
      text = describeProcess("/proc", pid);
    } else {
      text += " (pid " + std::to_string(pid) + ")";
    }
  }
  sd_bus_creds_unref(creds);
  return text.empty() ? "another program" : text;
}

int DeviceReservation::onRequestRelease(sd_bus_message* m, void* self, sd_bus_error*) {
  auto& r = *static_cast<DeviceReservation*>(self);
  std::int32_t priority = 0;
  const int err = sd_bus_message_read(m, "i", &priority);
  if (err < 0) return err;
  if (r.held_ && priority <= r.priority_) return sd_bus_reply_method_return(m, "b", 0);
  // Close first, answer after: the asker opens the card as soon as it hears yes.
  r.closeDevice();
  if (r.takenBy_.empty()) {
    if (const char* sender = sd_bus_message_get_sender(m)) r.takenBy_ = sender;
  }
  return sd_bus_reply_method_return(m, "b", 1);
}

int DeviceReservation::onNameLost(sd_bus_message* m, void* self, sd_bus_error*) {
  auto& r = *static_cast<DeviceReservation*>(self);
  const char* name = nullptr;
  if (sd_bus_message_read(m, "s", &name) < 0 || name == nullptr || r.service_ != name) return 0;
  r.held_ = false;
  r.closeDevice();
  // Taken without asking: the name's new owner is the one to name.
  if (r.takenBy_.empty()) r.takenBy_ = r.service_;
  return 0;
}

int DeviceReservation::getPriority(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                                   sd_bus_error*) {
  return sd_bus_message_append(reply, "i", static_cast<DeviceReservation*>(self)->priority_);
}

int DeviceReservation::getApplicationName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                          sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kApplicationName);
}

int DeviceReservation::getDeviceName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                                     sd_bus_error*) {
  return sd_bus_message_append(reply, "s", static_cast<DeviceReservation*>(self)->deviceName_.c_str());
}

}  // namespace asio::alsa
