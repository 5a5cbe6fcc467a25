// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/virtual/VirtualDriverConfig.h"

#include <cstdlib>
#include <sstream>

namespace asio {
namespace {

std::vector<double> parseRates(const std::string& text) {
  std::vector<double> rates;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const double rate = std::strtod(item.c_str(), &end);
    if (end != item.c_str() && rate > 0) rates.push_back(rate);
  }
  return rates;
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
  if (const auto rates = section.get("rates")) c.rates = parseRates(*rates);
  if (const auto rates = section.get("dsdRates")) c.dsdRates = parseRates(*rates);
  const std::string type = section.value("sampleType", "Int32LSB");
  if (type == "Int16LSB") c.sampleType = ASIOSTInt16LSB;
  if (type == "Int24LSB") c.sampleType = ASIOSTInt24LSB;
  if (type == "Int32LSB") c.sampleType = ASIOSTInt32LSB;
  c.dsd = section.flag("dsd", true);
  c.outputs = static_cast<long>(section.integer("outputs", 2));
  if (c.outputs < 1) c.outputs = 1;
  c.bufferFrames = static_cast<long>(section.integer("bufferFrames", 512));
  if (c.bufferFrames < 8) c.bufferFrames = 8;
  c.bufferFrames -= c.bufferFrames % 8;
  c.dsdBufferFrames = static_cast<long>(section.integer("dsdBufferFrames", c.bufferFrames * 16));
  if (c.dsdBufferFrames < 8) c.dsdBufferFrames = 8;
  c.dsdBufferFrames -= c.dsdBufferFrames % 8;
  c.fastClock = section.value("clock", "realtime") == "fast";
  c.captureFolder = section.value("capture");
  c.captureAudio = section.flag("captureAudio", true);
  c.present = section.flag("present", true);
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
    case ASIOSTDSDInt8MSB1: return 1;
    default: return 0;
  }
}

}  // namespace asio
