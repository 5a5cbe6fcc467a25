// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "contract/IStringConverter.h"

// Tag text of unknown or known encoding to UTF-8. No mutable state is used by
// the conversions, so read threads share one instance.
class StringConverter : public IStringConverter {
 public:
  void setLanguage(const char* code) override;
  bool convertReserved(std::string& out, const char* in, int len) override;
  bool toUtf8(std::string& out, const char* in, int len) override;
  bool copyBytes(std::string& out, const char* in, int len) override;
  bool ansiToUtf8(std::string& out, const char* in, int len) override;
  bool utf16BomToUtf8(std::string& out, const char* in, int len) override;
  bool utf16BeToUtf8(std::string& out, const char* in, int len) override;
  bool utf8ToAnsi(std::string& out, const char* in, int len) override;
  std::u16string& fixJisCharacters(std::u16string& out, const std::u16string& in) override;

  const std::string& language() const { return language_; }

  // The module's shared instance (language "ja").
  static StringConverter& shared();

 private:
  std::string language_;
};
