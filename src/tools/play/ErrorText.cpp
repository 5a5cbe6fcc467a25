// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"

std::string errorText(std::uint32_t code, const std::string& path, errors::Language language) {
  return errors::errorMessage(code, path, language);
}
