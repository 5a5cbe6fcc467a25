// SPDX-License-Identifier: GPL-3.0-or-later
// Output devices and audio CD drives.
#include <array>
#include <cstdio>
#include <cstring>

#include "logic/DeviceDiscovery.h"
#include "logic/MediaRemovalBroadcast.h"
#include "logic/PlayState.h"
#include "logic/VeltoLogic.h"
#include "platform/audio/DriverRegistry.h"
#include "platform/cdrom/CdDriveList.h"
#include "platform/config/ConfigPaths.h"
#include "platform/random/RandomId.h"

namespace {

// The most device names one scan fills in.
constexpr int kScanCount = 10;

// Ten name buffers of the size the scan writes.
struct NameBuffers {
  std::array<std::array<char, DeviceDiscovery::kNameBytes>, kScanCount> storage{};
  std::array<char*, kScanCount> pointers{};
  NameBuffers() {
    // The pointers point into storage, so a copy of this struct would still point at the
    // original's buffers; it is used only where it is built.
    for (std::size_t i = 0; i < storage.size(); ++i) pointers[i] = storage[i].data();
  }
};

std::vector<CdDriveInfo> cdDrives() {
  std::vector<CdDriveInfo> out;
  // A drive as a Linux user names it: its device node, then vendor and model;
  // a disc image by its name in discs.ini.
  for (const auto& drive : cdrom::listCdDrives()) {
    // An optical drive whose display name differs from its path shows both, path first with two
    // spaces between, for example "/dev/sr0  Vendor Model". Any other drive shows its display name
    // alone.
    out.push_back({drive.letter, drive.type == cdrom::CdDriveType::Optical && drive.displayName != drive.path
                                     ? drive.path + "  " + drive.displayName
                                     : drive.displayName});
  }
  return out;
}

}  // namespace

std::string VeltoLogic::devicesIniPath() const {
  // An empty configured path falls back to devices.ini in the user config folder.
  return environment_.devicesIni.empty() ? platform::userConfigFolder() + "devices.ini" : environment_.devicesIni;
}

DeviceDiscovery VeltoLogic::discovery() const {
  // Built afresh on each call from the current environment. Empty driver files fall back to the
  // registry's own config files.
  return DeviceDiscovery(
      environment_.systemRoot, devicesIniPath(),
      environment_.driverFiles.empty() ? asio::DriverRegistry::configFiles() : environment_.driverFiles);
}

int VeltoLogic::getKnownDevices(char** names, int maxCount) { return discovery().knownDevices(names, maxCount); }

std::string VeltoLogic::getFirstStartDevice() { return discovery().firstStartDevice(); }

// Matches deviceName_ exactly against at most ten known names, so a device past the tenth counts
// as not connected.
bool VeltoLogic::isDeviceConnected() {
  NameBuffers buffers;
  const int count = getKnownDevices(buffers.pointers.data(), kScanCount);
  for (int i = 0; i < count; ++i) {
    if (deviceName_ == buffers.pointers[static_cast<std::size_t>(i)]) return true;
  }
  return false;
}

bool VeltoLogic::getDeviceList(char** names, int maxCount, int* count, bool fromDriverList) {
  // The result is inverted: false means the configured device is in the list, and true means it is
  // missing.
  const int n = fromDriverList ? getDriverNames(names, maxCount) : getKnownDevices(names, maxCount);
  if (count != nullptr) *count = n;
  for (int i = 0; i < n; ++i) {
    // Null slots are skipped, so a list the caller did not supply can only come out as missing.
    if (names != nullptr && names[i] != nullptr && deviceName_ == names[i]) return false;
  }
  // With the check off the device is played as configured, found or not.
  if (!deviceCheck_) return true;
  const int state = getPlayState();
  // A missing device stops playback only while it is playing or paused, and only then is
  // DeviceGone reported; a stopped player just gets true.
  if (state == PlayState::Playing || state == PlayState::Paused) {
    stop();
    reportDeviceMissing(PlayerErrors::DeviceGone);
  }
  return true;
}

void VeltoLogic::reportDeviceMissing(std::uint32_t code) {
  {
    std::lock_guard<std::mutex> guard(missingDeviceLock_);
    // Stored before the report, so a detail asked for in response already names the device.
    missingDevice_ = deviceName_;
  }
  reportError(code);
}

std::uint64_t VeltoLogic::getUnderruns() { return engine_ != nullptr ? engine_->getUnderrunCount() : 0; }

std::string VeltoLogic::getDeviceErrorDetail() {
  std::array<char, 512> text{};
  if (engine_ != nullptr) engine_->getDeviceErrorDetail(text.data(), static_cast<int>(text.size()));
  // The engine's own detail comes first. The zeroed buffer stays empty when no engine is loaded or
  // the engine writes nothing, and then the missing-device text is used, or an empty string when
  // no device was found missing.
  if (text[0] != '\0') return text.data();
  std::lock_guard<std::mutex> guard(missingDeviceLock_);
  return missingDevice_.empty() ? std::string() : "\u201c" + missingDevice_ + "\u201d is not among the devices found";
}

int VeltoLogic::getCDDrives(std::vector<CdDriveInfo>& out) {
  out = cdDrives();
  return static_cast<int>(out.size());
}

bool VeltoLogic::isCDDriveLost() {
  // Outside CD mode no drive can be lost.
  if (!cdMode_) return false;
  const auto drives = cdDrives();
  const char letter = getCDDrive();
  if (drives.empty()) {
    if (letter == '-') return false;
    // With no drives left, the engine's drive is reset to '-' and true is returned once; later
    // calls read '-' and return false.
    if (engine_ != nullptr) engine_->setCDDrive('-');
    return true;
  }
  if (letter == '-') return false;
  // Otherwise the drive counts as lost when its letter is no longer listed.
  for (const auto& d : drives) {
    if (d.letter == letter) return false;
  }
  return true;
}

bool VeltoLogic::handleMediaRemoval(std::vector<TrackInfo>& out, unsigned event, const void* deviceBroadcast) {
  // Only a completed removal in CD mode, with a broadcast supplied, is handled.
  if (!cdMode_ || event != MediaRemovalBroadcast::kMediaRemovalComplete || deviceBroadcast == nullptr) return false;
  MediaRemovalBroadcast b;
  // Copied out rather than cast, so the buffer needs no alignment for the struct; the caller must
  // supply at least sizeof b bytes.
  std::memcpy(&b, deviceBroadcast, sizeof b);
  if (b.deviceType != MediaRemovalBroadcast::kVolume || (b.flags & MediaRemovalBroadcast::kMediaFlag) == 0) {
    return false;
  }
  char letter = 0;
  // The lowest set bit among the first 26 picks the letter, with bit 0 as 'A'. For example, a mask
  // of 0x8 gives 'D'.
  for (int bit = 0; bit < 26; ++bit) {
    if ((b.unitMask >> bit) & 1u) {
      letter = static_cast<char>('A' + bit);
      break;
    }
  }
  // The removal of any drive other than the one in use is ignored.
  if (letter == 0 || letter != getCDDrive()) return false;
  stop();
  if (!newPlaylist()) return false;
  // Playback is stopped, and the caller gets the list as newPlaylist left it.
  withList([&](PlayListManager& l) { l.getTracks(out); });
  return true;
}

bool VeltoLogic::openCD(char driveLetter, std::vector<TrackInfo>& out) {
  if (engine_ == nullptr) return false;
  currentPath_.clear();
  // CD mode is set before the engine is asked, so it stays set, with `out` empty, when preparing
  // fails.
  cdMode_ = true;
  out.clear();
  engine_->setCDDrive(driveLetter);
  // Any result other than Done returns here and leaves the playlist untouched.
  if (engine_->prepareCD(deviceName_, 1, &VeltoLogic::engineCallback) != EngineResult::Done) return false;
  const int count = engine_->getCDTrackCount();
  std::vector<TrackInfo> tracks;
  // Tracks are numbered from 1; a count of 0 or less gives an empty playlist.
  for (int t = 1; t <= count; ++t) {
    TrackInfo info;
    // Engine events for CD tracks carry no id; a fresh one still keeps
    // entries apart for the window.
    info.id = platform::newTrackId();
    info.cdTrack = t;
    // Marked parsed because length and format come from the engine, not from reading a file.
    info.parsed = true;
    char title[32];
    // For example, track 7 gives "CD Track 07".
    std::snprintf(title, sizeof title, "CD Track %02d", t);
    info.title = title;
    info.duration = engine_->getCDTrackSeconds(t);
    info.format.formatType = 8;
    // CD audio is fixed at 44100 Hz and 16 bits.
    info.format.sampleRate = 44100;
    info.format.bitsPerSample = 16;
    out.push_back(info);
    // One copy goes back to the caller and the moved original goes into the playlist.
    tracks.push_back(std::move(info));
  }
  // Replaces the whole playlist under the lock.
  withList([&](PlayListManager& l) { l.setTracks(tracks); });
  return true;
}
