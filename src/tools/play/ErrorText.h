// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// The message the player shows for an error code, chosen by its category and
// detail; empty for codes without one. `path` fills "Cannot open this file".
std::string errorText(std::uint32_t code, const std::string& path);
