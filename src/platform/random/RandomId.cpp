// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/random/RandomId.h"

#include <sys/random.h>

#include <random>

namespace platform {

TrackId newTrackId() {
  TrackId id{};
  size_t got = 0;
  while (got < sizeof id.bytes) {
    const ssize_t n = getrandom(id.bytes + got, sizeof id.bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof id.bytes) {
    // getrandom only fails before the pool is seeded; random_device still serves.
    std::random_device device;
    for (auto& b : id.bytes) b = static_cast<unsigned char>(device());
  }
  id.bytes[6] = static_cast<unsigned char>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<unsigned char>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

}  // namespace platform
