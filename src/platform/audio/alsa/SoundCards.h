// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// Finding a sound card in sysfs, and who holds one open in procfs. The roots
// are parameters so tests can lay out trees of their own; on a running system
// they are "/sys" and "/proc".
namespace asio::alsa {

// The ALSA id (the `id` attribute) of the card whose USB device reports this
// product string. /sys/class/sound/cardN/device is the card's USB interface;
// the product string belongs to its parent, the USB device.
std::optional<std::string> findCardByUsbProduct(const std::string& sysfsRoot, const std::string& product);

// Whether a card with this ALSA id (or this index) is present.
bool cardPresent(const std::string& sysfsRoot, const std::string& id);

// The card's index (N of cardN) for an ALSA id, or for a plain number naming
// the index itself.
std::optional<int> cardIndex(const std::string& sysfsRoot, const std::string& idOrIndex);

// The process that holds a playback PCM of card `card`, device `device` open:
// owner_pid of the first open substream in /proc/asound/cardN/pcmDp/subS/status.
std::optional<int> pcmOwnerPid(const std::string& procRoot, int card, int device);

// "pid 1234 (pipewire)": the pid and its command name from /proc/<pid>/comm,
// or the pid alone when the process is gone or hidden.
std::string describeProcess(const std::string& procRoot, int pid);

}  // namespace asio::alsa
