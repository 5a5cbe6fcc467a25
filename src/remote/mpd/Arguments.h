// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "remote/mpd/Ack.h"

namespace mpd {

// Argument readers: each checks the whole word and answers with the error
// clients expect for a wrong one.
Result parseInt(const std::string& word, int& out);
Result parseBool(const std::string& word, bool& out);
Result parseSeconds(const std::string& word, double& out);
// "N" (one entry) or "START:END" / "START:" (END excluded); end is -1 for open.
Result parseRange(const std::string& word, int& start, int& end);

}  // namespace mpd
