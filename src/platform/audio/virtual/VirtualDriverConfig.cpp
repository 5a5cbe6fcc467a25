// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/virtual/VirtualDriverConfig.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "platform/config/IniSettings.h"

namespace asio {
namespace {

// Rates have a range too; a list with one rate outside it is refused whole.
void readRates(platform::IniSettings& read, const platform::IniSection& section, const char* key,
               std::vector<double>& out, double low, double high) {
  // When the key is absent the list is left as it was, so the defaults stay in force.
  const auto text = section.get(key);
  if (!text) return;
  std::vector<double> rates;
  std::istringstream in(*text);
  std::string item;
  // Each comma-separated item is parsed on its own: strtod skips leading blanks, and the loop
  // below skips trailing spaces and tabs, so "44100, 48000 " is taken.
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const double rate = std::strtod(item.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // The item is refused when strtod read nothing, when other text follows the number, or when
    // the value is out of range. The negated range test also refuses NaN. For example, "44100,48k"
    // stops at 'k', so the whole key is refused and the earlier list stays.
    if (end == item.c_str() || *end != '\0' || !(rate >= low && rate <= high)) {
      read.refuse(key, *text,
                  "rates from " + std::to_string(static_cast<long>(low)) + " to " +
                      std::to_string(static_cast<long>(high)) + " Hz, comma-separated");
      return;
    }
    rates.push_back(rate);
  }
  // The list is replaced only after every item was taken. An empty value yields no items and
  // leaves the list empty.
  out = std::move(rates);
}

}  // namespace

VirtualDriverConfig VirtualDriverConfig::defaults() {
  VirtualDriverConfig c;
  c.rates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};
  c.dsdRates = {2822400, 5644800, 11289600};
  return c;
}

VirtualDriverConfig VirtualDriverConfig::from(const platform::IniSection& section) {
  VirtualDriverConfig c = defaults();
  platform::IniSettings read(section);
  // Up to 2.8224 MHz: DSD1024 as DoP.
  readRates(read, section, "rates", c.rates, 8000, 2'822'400);
  readRates(read, section, "dsdRates", c.dsdRates, 2'822'400, 45'158'400);
  // A name other than these three leaves the default Int32LSB, and it is not refused.
  const std::string type = section.value("sampleType", "Int32LSB");
  if (type == "Int16LSB") c.sampleType = ASIOSTInt16LSB;
  if (type == "Int24LSB") c.sampleType = ASIOSTInt24LSB;
  if (type == "Int32LSB") c.sampleType = ASIOSTInt32LSB;
  c.dsd = section.flag("dsd", true);
  read.integer("outputs", c.outputs, 1, 64);
  read.integer("bufferFrames", c.bufferFrames, 8, 65'536);
  // The size is rounded down to a multiple of 8, for example 1001 becomes 1000. Because the
  // minimum is 8, the result never drops to zero.
  c.bufferFrames -= c.bufferFrames % 8;
  // The DSD default is derived before its own key is read, so an explicit dsdBufferFrames
  // overrides it. For example, 512 gives 8192.
  c.dsdBufferFrames = c.bufferFrames * 16;
  read.integer("dsdBufferFrames", c.dsdBufferFrames, 8, 1'048'576);
  c.dsdBufferFrames -= c.dsdBufferFrames % 8;
  c.fastClock = section.value("clock", "realtime") == "fast";
  c.captureFolder = section.value("capture");
  c.captureAudio = section.flag("captureAudio", true);
  c.present = section.flag("present", true);
  c.askDop = section.flag("askDop", false);
  c.volumeControl = section.flag("volumeControl", false);
  c.name = section.name();
  // Only the first refusal survives, and a non-empty error keeps the device from starting.
  c.error = std::move(read.error);
  return c;
}

const char* sampleTypeName(ASIOSampleType type) {
  switch (type) {
    case ASIOSTInt16LSB: return "Int16LSB";
    case ASIOSTInt24LSB: return "Int24LSB";
    case ASIOSTInt32LSB: return "Int32LSB";
    case ASIOSTDSDInt8MSB1: return "DSDInt8MSB1";
    default: return "unknown";
  }
}

int sampleTypeBits(ASIOSampleType type) {
  switch (type) {
    case ASIOSTInt16LSB: return 16;
    case ASIOSTInt24LSB: return 24;
    case ASIOSTInt32LSB: return 32;
    // DSD counts one bit per sample, so byte sizes come from frames divided by 8.
    case ASIOSTDSDInt8MSB1: return 1;
    default: return 0;
  }
}

}  // namespace asio
