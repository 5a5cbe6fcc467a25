// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SignalPath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "contract/PluginType.h"

namespace engine {

namespace {

// Copies at most N-1 characters and always terminates, so a longer text is cut short and a null
// text gives an empty field.
template <std::size_t N>
void copyText(char (&out)[N], const char* text) {
  std::strncpy(out, text != nullptr ? text : "", N - 1);
  out[N - 1] = '\0';
}

// "44.1 kHz", "96 kHz", "352.8 kHz".
std::string kiloHertz(std::uint32_t rate) {
  char text[32];
  // Whole kilohertz print without decimals, and multiples of 100 Hz get one decimal: 44100 gives
  // "44.1 kHz". Anything else, such as 11025, prints three decimals, "11.025 kHz".
  if (rate % 1000 == 0) {
    std::snprintf(text, sizeof text, "%u kHz", rate / 1000);
  } else if (rate % 100 == 0) {
    std::snprintf(text, sizeof text, "%u.%u kHz", rate / 1000, rate % 1000 / 100);
  } else {
    std::snprintf(text, sizeof text, "%.3f kHz", rate / 1000.0);
  }
  return text;
}

// DSD rates are named as multiples of 44.1 kHz: "DSD64", "DSD128" ...
std::string dsdName(std::uint32_t bitRate) {
  // 2822400 / 44100 = 64 gives "DSD64". Zero and rates that are not a multiple of 44100 fall back
  // to megahertz with four decimals.
  if (bitRate != 0 && bitRate % 44100 == 0) return "DSD" + std::to_string(bitRate / 44100);
  char text[40];
  std::snprintf(text, sizeof text, "DSD %.4f MHz", bitRate / 1e6);
  return text;
}

}  // namespace

const char* sourceName(int pluginType) {
  switch (pluginType) {
    case PluginType::Wave: return "WAV";
    case PluginType::Aiff: return "AIFF";
    case PluginType::Flac: return "FLAC";
    case PluginType::Alac: return "ALAC";
    case PluginType::Mp3: return "MP3";
    case PluginType::Dsf: return "DSF";
    case PluginType::Dsdiff: return "DSDIFF";
    default: return "";
  }
}

signalPath_t describeSession(const SessionFacts& f, std::uint32_t session) {
  signalPath_t p{};
  p.session = session;
  copyText(p.source, f.source);
  p.sourceRate = f.sourceRate;
  // A DSD source is recorded as 1 bit, whatever sourceBits holds.
  p.sourceBits = static_cast<std::uint16_t>(f.dsdSource ? 1 : f.sourceBits);
  p.sourceChannels = static_cast<std::uint16_t>(f.sourceChannels);
  p.sourceDsd = f.dsdSource;
  p.sourceLossy = f.lossySource;
  copyText(p.deviceName, f.deviceName);
  // DoP is the case where DSD reaches the device neither in native DSD mode nor converted to PCM.
  p.dop = f.dsdSource && !f.nativeDsd && !f.dsdToPcm;
  const std::string format = p.dop ? std::string("DoP in ") + f.sampleFormat : std::string(f.sampleFormat);
  copyText(p.deviceFormat, format.c_str());
  p.deviceRate = f.deviceRate;
  p.deviceBits = static_cast<std::uint16_t>(f.deviceBits);
  p.deviceChannels = static_cast<std::uint16_t>(f.deviceChannels);
  // Negative frame counts are stored as 0 rather than wrapping in the unsigned field.
  p.periodFrames = static_cast<std::uint32_t>(f.periodFrames > 0 ? f.periodFrames : 0);
  p.ringFrames = static_cast<std::uint32_t>(f.ringFrames > 0 ? f.ringFrames : 0);

  // What is lost on the way, if anything.
  std::string loss;
  // A mono source counts as fully carried even on a multi-channel device. Otherwise 6 source
  // channels on a 2-channel device leave 2 carried and give "4 of 6 channels dropped".
  const unsigned carried = f.sourceChannels == 1 ? 1 : std::min(f.sourceChannels, f.deviceChannels);
  if (carried < f.sourceChannels) {
    loss = std::to_string(f.sourceChannels - carried) + " of " + std::to_string(f.sourceChannels) + " channels dropped";
  }
  const bool pcmPath = !f.dsdSource || f.dsdToPcm;
  // When both flags are set, only the DSD conversion is named.
  if (f.dsdToPcm || f.resampled) {
    if (!loss.empty()) loss += ", ";
    loss += f.dsdToPcm ? "converted to PCM" : "resampled, 1 dB lower";
  }
  // Truncation is judged only for PCM sources, so a 24-bit source on a 16-bit device adds "24-bit
  // cut to 16".
  if (pcmPath && !f.dsdSource && f.deviceBits < f.sourceBits) {
    if (!loss.empty()) loss += ", ";
    loss += std::to_string(f.sourceBits) + "-bit cut to " + std::to_string(f.deviceBits);
  }
  // A DoP path on a device narrower than 24 bits is listed as a loss.
  if (p.dop && f.deviceBits < 24) {
    if (!loss.empty()) loss += ", ";
    loss += "DoP needs 24 bits";
  }
  // The record is bit-perfect exactly when no loss entry was added above.
  p.bitPerfect = loss.empty();

  std::string line = f.source;
  line += ' ';
  line += f.dsdSource ? dsdName(f.sourceRate) : kiloHertz(f.sourceRate) + " " + std::to_string(f.sourceBits) + "-bit";
  // Each conversion is named where it happens.
  if (f.dsdToPcm) {
    // The converted PCM is shown with at most 24 bits, whatever deviceBits holds.
    line += " \u2192 PCM " + kiloHertz(f.deviceRate) + " " + std::to_string(std::min(f.deviceBits, 24u)) +
            "-bit (converted)";
  } else if (f.resampled) {
    line += " \u2192 " + kiloHertz(f.deviceRate) + " (resampled)";
  }
  line += " \u2192 ";
  line += f.deviceName;
  line += ": ";
  // Native DSD names the device rate as a DSD multiple, and DoP shows the "DoP in" format with its
  // PCM carrier rate. Every other path shows the PCM rate and the driver's format.
  if (f.dsdSource && f.nativeDsd) {
    line += dsdName(f.deviceRate) + " " + f.sampleFormat;
  } else if (f.dsdSource && !f.dsdToPcm) {
    line += format + " " + kiloHertz(f.deviceRate);
  } else {
    line += kiloHertz(f.deviceRate) + " " + f.sampleFormat;
  }
  if (!p.bitPerfect) {
    line += ", not bit-perfect: " + loss;
  } else {
    line += f.lossySource ? ", bit-perfect to the decoded samples (lossy source)" : ", bit-perfect";
    // Padding and mono duplication are mentioned only on a bit-perfect path, since neither changes
    // a sample value.
    if (pcmPath && !f.dsdSource && f.deviceBits > f.sourceBits)
      line += ", padded to " + std::to_string(f.deviceBits) + "-bit";
    if (f.sourceChannels == 1 && f.deviceChannels > 1) line += ", mono on both outputs";
  }
  // The level is set in the converter, so the samples stay as they are.
  if (f.hardwareVolume) line += ", hardware volume";
  // A line longer than the field is cut at the field's size.
  copyText(p.text, line.c_str());
  return p;
}

}  // namespace engine
