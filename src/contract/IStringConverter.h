// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Converts tag and path text to UTF-8. Instances are static, one per module,
// and never deleted through this interface.
class IStringConverter {
 public:
  virtual void setLanguage(const char* code) = 0;
  virtual bool convertReserved(std::string& out, const char* in, int len) = 0;
  virtual bool toUtf8(std::string& out, const char* in, int len) = 0;
  virtual bool copyBytes(std::string& out, const char* in, int len) = 0;
  virtual bool ansiToUtf8(std::string& out, const char* in, int len) = 0;
  virtual bool utf16BomToUtf8(std::string& out, const char* in, int len) = 0;
  virtual bool utf16BeToUtf8(std::string& out, const char* in, int len) = 0;
  virtual bool utf8ToAnsi(std::string& out, const char* in, int len) = 0;
  virtual std::u16string& fixJisCharacters(std::u16string& out, const std::u16string& in) = 0;

 protected:
  ~IStringConverter() = default;
};
