// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The ALSA cards of this machine as procfs and sysfs describe them. `root` is
// the folder holding proc/ and sys/: "/" on a running system, a tree of its
// own in tests.
namespace asio {

struct SoundCard {
  int number = -1;
  std::string id;  // the ALSA id, as hw:CARD=<id> takes it
  // A USB card by its USB product string, any other by the card's name.
  std::string name;
  bool usb = false;
  int playbackDevice = -1;  // the lowest PCM device that plays; -1 when none does
};

// Every card in card order, whether or not it can play.
std::vector<SoundCard> scanSoundCards(const std::string& root);

// proc/asound/cards as it reads now; it changes whenever a card comes or goes,
// so it is a cheap way to tell whether a scan is due.
std::string soundCardsText(const std::string& root);

}  // namespace asio
