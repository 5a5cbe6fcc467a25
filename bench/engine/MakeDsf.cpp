// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a DSF file of random DSD data: bench_make_dsf OUT RATE SECONDS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/TempDir.h"
#include "fixtures/dsd/DsdFixtures.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  fixtures::dsd::DsfOptions options;
  options.rate = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  // One group holds 4096 bytes, 32768 DSD samples, of each channel.
  options.groups = static_cast<int>(std::atof(argv[3]) * options.rate / 32768.0) + 1;
  fixtures::writeFile(argv[1], fixtures::dsd::dsf(options).file);
  return 0;
}
