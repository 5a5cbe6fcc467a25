// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/alsa/AlsaVolume.h"

#include <algorithm>
#include <cmath>

namespace asio::alsa {
namespace {

// A control a PCM plug-in created in user space (softvol) rather than one
// of the card's own.
bool isUserControl(const std::string& ctlName, const char* element) {
  // Opens a control handle of its own, apart from the mixer; if that open fails the element counts
  // as not a user control, so it is kept rather than skipped.
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) return false;
  snd_ctl_elem_info_t* info = nullptr;
  snd_ctl_elem_info_alloca(&info);
  snd_ctl_elem_info_set_interface(info, SND_CTL_ELEM_IFACE_MIXER);
  // The simple element "Master" is looked up as the control element "Master Playback Volume" on
  // the mixer interface.
  const std::string full = std::string(element) + " Playback Volume";
  snd_ctl_elem_info_set_name(info, full.c_str());
  // A failed lookup, for example no control under that full name, also gives false.
  const bool user = snd_ctl_elem_info(ctl, info) >= 0 && snd_ctl_elem_info_is_user(info) != 0;
  snd_ctl_close(ctl);
  return user;
}

}  // namespace

std::unique_ptr<AlsaVolume> AlsaVolume::open(const std::string& ctlName, const std::string& element) {
  // Held in a unique_ptr so that every early return below destroys the object, and the destructor
  // closes mixer_ if it was opened.
  std::unique_ptr<AlsaVolume> v(new AlsaVolume);
  if (snd_mixer_open(&v->mixer_, 0) < 0) return nullptr;
  if (snd_mixer_attach(v->mixer_, ctlName.c_str()) < 0 || snd_mixer_selem_register(v->mixer_, nullptr, nullptr) < 0 ||
      snd_mixer_load(v->mixer_) < 0) {
    return nullptr;
  }
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(v->mixer_); e != nullptr; e = snd_mixer_elem_next(e)) {
    const char* name = snd_mixer_selem_get_name(e);
    if (!element.empty() && element != name) continue;
    if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e)) continue;
    long low = 0;
    long high = 0;
    // Controls with no dB range, or a range of zero width, are passed over, so every returned
    // object has minDb_ < maxDb_ for set() to clamp into.
    if (snd_mixer_selem_get_playback_dB_range(e, &low, &high) < 0 || high <= low) continue;
    if (isUserControl(ctlName, name)) continue;
    v->elem_ = e;
    // ALSA counts in hundredths of a dB.
    v->minDb_ = static_cast<double>(low) / 100.0;
    v->maxDb_ = static_cast<double>(high) / 100.0;
    return v;
  }
  // No element passed every test: the mixer is closed as v goes out of scope.
  return nullptr;
}

AlsaVolume::~AlsaVolume() {
  if (mixer_ != nullptr) snd_mixer_close(mixer_);
}

std::optional<double> AlsaVolume::get() {
  // Pending mixer events are handled first, so a level that another program changed is read fresh.
  snd_mixer_handle_events(mixer_);
  long value = 0;
  // Only the front-left channel is read and reported as the control's level.
  if (snd_mixer_selem_get_playback_dB(elem_, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) return std::nullopt;
  return static_cast<double>(value) / 100.0;
}

bool AlsaVolume::set(double db) {
  // Clamped to the range before scaling, so a request above maxDb_ goes out as maxDb_. For
  // example, -20.004 dB becomes -2000.4 and rounds to -2000.
  const auto value = std::lround(std::clamp(db, minDb_, maxDb_) * 100.0);
  return snd_mixer_selem_set_playback_dB_all(elem_, value, 0) >= 0;
}

}  // namespace asio::alsa
