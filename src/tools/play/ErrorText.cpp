#include "ErrorText.h"

std::string errorText(std::uint32_t code, const std::string& path, errors::Language language) {
  return errors::errorMessage(code, path, language);
}
