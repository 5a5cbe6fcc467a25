// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "platform/audio/AsioDriver.h"
#include "platform/config/IniFile.h"

namespace asio {

// The driver for a real converter behind ALSA, configured by its drivers.ini
// section (`backend = alsa`). Keys:
//   usbProduct      the card whose USB device reports this product string
//   card            the card's ALSA id (as in /proc/asound/cards) or number;
//                   used when usbProduct is absent. Beside a pcm, a number only
//                   names the card to reserve on the session bus
//   pcm             optional: an ALSA PCM to open in place of the card's
//                   hw:CARD=<id>,DEV=0. Either a PCM name, or a PCM definition
//                   in ALSA configuration syntax starting with "{", loaded
//                   into a private configuration (e.g. a file PCM for tests)
//   periodFrames    PCM frames per buffer switch, default 512
//   dsdPeriodFrames DSD samples per buffer switch in native DSD mode, default
//                   32768 (4096 bytes per channel)
//   periods         periods in the card's ring buffer, default 4
//   mixer           the control device whose volume the player moves, default
//                   the card's hw:N
//   volumeControl   that control's name; default the first playback volume
//                   with a dB scale that is the card's own (not softvol's)
// A number outside its range (periodFrames 8-1048576, dsdPeriodFrames
// 32-16777216, periods 2-64) is not taken: init() fails naming the file,
// section, key, range and default.
// The card must be named by usbProduct or card unless pcm is given; a card
// that is not there makes init() report not present.
std::unique_ptr<AsioDriver> createAlsaDriver(const platform::IniSection& config);

}  // namespace asio
