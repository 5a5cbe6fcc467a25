// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "errors/ErrorReason.h"

// The line the player prints for an error: for a file, its head, the file,
// the reason in words and the code; device messages as they are. Empty for
// codes without a message.
std::string errorText(std::uint32_t code, const std::string& path,
                      errors::Language language = errors::Language::English);
