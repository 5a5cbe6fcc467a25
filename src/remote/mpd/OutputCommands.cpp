// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs: each device the player can use is one; the one chosen is enabled.
#include <array>

#include "logic/PlayState.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/CommandTable.h"

namespace mpd::commands {

namespace {

// Presents each device the logic reports as one output, numbered by its place in the list
// deviceNames builds, with the chosen device marked enabled. deviceNames fills up to 32 buffers of
// 32 bytes through getDeviceList, then appends the chosen device when it is not among them.
// outputs, enable, disable and toggle rebuild that list on each call, so an id is a position at
// that moment. Enabling a device stops the player, sets the device and replays the song that was
// playing. Disabling only stops the player, and only when the output is the chosen device.
constexpr int kMaxDevices = 32;

// The connected devices, and the chosen one even while it is away.
std::vector<std::string> deviceNames(IVeltoLogicAPI& logic) {
  std::array<std::array<char, 32>, kMaxDevices> buffers{};
  std::array<char*, kMaxDevices> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = buffers[i].data();
  int count = 0;
  logic.getDeviceList(names.data(), kMaxDevices, &count, false);
  std::vector<std::string> out;
  // The count is capped at the buffer count even if the logic reports more.
  for (int i = 0; i < count && i < kMaxDevices; ++i) out.emplace_back(names[static_cast<std::size_t>(i)]);
  const std::string chosen = logic.getDevice();
  if (!chosen.empty() && std::find(out.begin(), out.end(), chosen) == out.end()) out.push_back(chosen);
  return out;
}

Result outputIndex(Context& c, std::vector<std::string>& names, int& index) {
  if (auto r = parseInt(c.args[1], index)) return r;
  names = deviceNames(c.logic);
  // Ids past the current list, such as 3 when two devices are known, answer NoExist.
  if (index < 0 || index >= static_cast<int>(names.size())) return fail(AckCode::NoExist, "No such audio output");
  return std::nullopt;
}

// Switches the player to the device, as choosing it in the window does; what
// was playing starts again on it.
Result switchTo(Context& c, const std::string& name) {
  // Choosing the device already in use does nothing, so playback is not restarted.
  if (name == c.logic.getDevice()) return std::nullopt;
  const int state = c.logic.getPlayState();
  const int current = c.logic.getCurrentIndex();
  // Read before stop. Only Playing or Started count, so a paused song is left stopped on the new
  // device.
  const bool wasPlaying = state == PlayState::Playing || state == PlayState::Started;
  if (state != PlayState::Stopped && state != PlayState::None) c.logic.stop();
  if (!c.logic.setDevice(name)) return fail(AckCode::System, "cannot use " + name);
  // With no current index (-1) the switch succeeds without replaying anything.
  if (wasPlaying && current >= 0 && !c.logic.playIndex(current, true))
    return fail(AckCode::System, "cannot play on " + name);
  return std::nullopt;
}

// There is always one device; disabling it stops playback on it.
Result disable(Context& c, const std::string& name) {
  if (name == c.logic.getDevice()) c.logic.stop();
  return std::nullopt;
}

}  // namespace

Result outputs(Context& c) {
  const auto names = deviceNames(c.logic);
  const std::string chosen = c.logic.getDevice();
  signalPath_t path{};
  const bool hasPath = c.logic.getSignalPath(path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    c.out += "outputid: " + std::to_string(i) + "\n";
    c.out += "outputname: " + names[i] + "\n";
    c.out += "plugin: quelda\n";
    c.out += std::string("outputenabled: ") + (names[i] == chosen ? "1" : "0") + "\n";
    // The signal path attributes go only on the chosen output; strnlen keeps the read within the
    // buffer when the text has no terminator.
    if (names[i] == chosen && hasPath && path.text[0] != '\0') {
      c.out += "attribute: signal_path=" + std::string(path.text, strnlen(path.text, sizeof path.text)) + "\n";
      c.out += std::string("attribute: bit_perfect=") + (path.bitPerfect ? "1" : "0") + "\n";
    }
  }
  return std::nullopt;
}

Result enableOutput(Context& c) {
  std::vector<std::string> names;
  int index = 0;
  if (auto r = outputIndex(c, names, index)) return r;
  return switchTo(c, names[static_cast<std::size_t>(index)]);
}

Result disableOutput(Context& c) {
  std::vector<std::string> names;
  int index = 0;
  if (auto r = outputIndex(c, names, index)) return r;
  return disable(c, names[static_cast<std::size_t>(index)]);
}

Result toggleOutput(Context& c) {
  std::vector<std::string> names;
  int index = 0;
  if (auto r = outputIndex(c, names, index)) return r;
  const std::string& name = names[static_cast<std::size_t>(index)];
  return name == c.logic.getDevice() ? disable(c, name) : switchTo(c, name);
}

}  // namespace mpd::commands
