// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Short files of every kind the soak plays, made in `folder` with the
// encoders in the system (sox, flac, lame) and the DSF fixture writer.
// Empty with a message in `error` when a tool is missing or fails.
std::vector<std::string> makeSoakMedia(const std::string& folder, std::string& error);
