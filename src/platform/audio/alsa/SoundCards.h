#pragma once

#include <optional>
#include <string>

// Finding a sound card in sysfs. The root is a parameter so tests can lay out
// a tree of their own; on a running system it is "/sys".
namespace asio::alsa {

// The ALSA id (the `id` attribute) of the card whose USB device reports this
// product string. /sys/class/sound/cardN/device is the card's USB interface;
// the product string belongs to its parent, the USB device.
std::optional<std::string> findCardByUsbProduct(const std::string& sysfsRoot, const std::string& product);

// Whether a card with this ALSA id is present.
bool cardPresent(const std::string& sysfsRoot, const std::string& id);

}  // namespace asio::alsa
