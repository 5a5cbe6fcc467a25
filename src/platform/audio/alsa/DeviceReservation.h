// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace asio::alsa {

// Our claim on one sound card through the session bus name
// org.freedesktop.ReserveDevice1.Audio<N>, the arrangement by which desktop
// sound servers hand a card to one program at a time. While the name is ours
// a small bus thread answers other programs that want the card back.
class DeviceReservation {
 public:
  // Above PulseAudio (0) and PipeWire's session manager (-20), so the desktop
  // lets go of the card for us; below JACK (INT32_MAX), which may take it.
  static constexpr std::int32_t kPriority = 10;

  enum class Outcome {
    Acquired,  // the name is ours
    NoBus,     // no session bus: nothing to reserve against
    Refused,   // another program holds the card and keeps it
  };

  struct Handlers {
    // Another program takes the card: stop and close it now. Runs on the bus
    // thread, before the answer goes out.
    std::function<void()> release;
    // Then, once known, who took it ("WirePlumber (pid 812)"). Bus thread.
    std::function<void(const std::string& taker)> taken;
  };

  DeviceReservation(int card, std::string deviceName, Handlers handlers, std::int32_t priority = kPriority);
  // Gives the name back. A crash gives it back too: the bus drops it with
  // our connection.
  ~DeviceReservation();
  DeviceReservation(const DeviceReservation&) = delete;
  DeviceReservation& operator=(const DeviceReservation&) = delete;

  // Requests the name, asking its holder to release it when there is one.
  // Refused comes with `why` naming the holder. Every wait is bounded.
  Outcome acquire(std::string& why);
  // acquire() had to ask another program, which may still be closing the card.
  bool askedHolder() const { return askedHolder_; }
  int card() const { return card_; }

 private:
  static int onRequestRelease(sd_bus_message* m, void* self, sd_bus_error* error);
  static int onNameLost(sd_bus_message* m, void* self, sd_bus_error* error);
  static int getPriority(sd_bus* bus, const char* path, const char* interface, const char* property,
                         sd_bus_message* reply, void* self, sd_bus_error* error);
  static int getApplicationName(sd_bus* bus, const char* path, const char* interface, const char* property,
                                sd_bus_message* reply, void* self, sd_bus_error* error);
  static int getDeviceName(sd_bus* bus, const char* path, const char* interface, const char* property,
                           sd_bus_message* reply, void* self, sd_bus_error* error);

  std::string describePeer(const std::string& busName);
  void closeDevice();
  void serve();
  void disconnect();

  const int card_;
  const std::string deviceName_;
  const Handlers handlers_;
  const std::int32_t priority_;
  const std::string service_;
  const std::string path_;

  sd_bus* bus_ = nullptr;
  sd_bus_slot* objectSlot_ = nullptr;
  sd_bus_slot* lostSlot_ = nullptr;
  bool askedHolder_ = false;
  bool held_ = false;    // bus thread only, once it runs
  bool closed_ = false;  // the release handler has run
  std::string takenBy_;  // a peer to name once the current dispatch is done
  bool reported_ = false;
  int wake_ = -1;  // eventfd that ends the bus thread
  std::thread thread_;
};

}  // namespace asio::alsa
