// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <optional>
#include <string>

namespace asio::alsa {

// A card's own playback volume control, moved through the mixer of its
// control device. Controls a softvol PCM adds (user controls, which scale
// the samples in software) are never taken.
class AlsaVolume {
 public:
  // ctlName: "hw:N" or another control device; element: the simple control's
  // name, or empty for the first playback volume with a dB scale.
  static std::unique_ptr<AlsaVolume> open(const std::string& ctlName, const std::string& element);
  ~AlsaVolume();
  AlsaVolume(const AlsaVolume&) = delete;
  AlsaVolume& operator=(const AlsaVolume&) = delete;

  double minDb() const { return minDb_; }
  double maxDb() const { return maxDb_; }
  std::optional<double> get();
  // To the nearest step of the control, on every channel.
  bool set(double db);

 private:
  AlsaVolume() = default;
  snd_mixer_t* mixer_ = nullptr;
  snd_mixer_elem_t* elem_ = nullptr;
  double minDb_ = 0;
  double maxDb_ = 0;
};

}  // namespace asio::alsa
