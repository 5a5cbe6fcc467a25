// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeviceWatcher.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/cdrom/CdMedium.h"
#include "platform/config/ConfigPaths.h"

namespace ui {

// Adds a trailing slash to the root so the paths in snapshot join correctly, then takes the
// baseline. The timer is connected here but not started.
DeviceWatcher::DeviceWatcher(std::string systemRoot, QObject* parent)
    : QObject(parent), systemRoot_(std::move(systemRoot)) {
  if (!systemRoot_.empty() && systemRoot_.back() != '/') systemRoot_ += '/';
  media_ = mediaLetters();
  last_ = snapshot();
  connect(&timer_, &QTimer::timeout, this, &DeviceWatcher::poll);
}

std::uint32_t DeviceWatcher::mediaLetters() { return cdrom::lettersWithMedium(); }

// The snapshot holds the media bitmask, the sound-card list, and the size and modification time of
// each of three config files. A missing file is left out, so its appearing or going away changes
// the snapshot.
std::string DeviceWatcher::snapshot() const {
  std::ostringstream out;
  out << "media " << media_ << '\n';
  std::ifstream cards(systemRoot_ + "proc/asound/cards");
  if (cards) out << cards.rdbuf();
  // Streaming an empty rdbuf sets failbit on out. Clearing it lets the lines below still be
  // written.
  out.clear();
  out << '\n';
  const std::string folder = platform::userConfigFolder();
  for (const char* name : {"drivers.ini", "devices.ini", "discs.ini"}) {
    struct stat st {};
    if (::stat((folder + name).c_str(), &st) == 0) {
      out << name << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
    }
  }
  return out.str();
}

bool DeviceWatcher::poll() {
  const std::uint32_t before = media_;
  media_ = mediaLetters();
  std::string now = snapshot();
  if (now == last_) return false;
  // Letters whose medium went away are added to removedMedia_ and kept across polls.
  removedMedia_ |= before & ~media_;
  last_ = std::move(now);
  emit changed();
  return true;
}

}  // namespace ui
