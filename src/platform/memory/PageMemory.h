// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace platform {

// Anonymous read-write memory straight from the kernel: pages cost nothing
// until touched and go back to the system as a whole on release.
void* allocatePages(std::size_t bytes);
void releasePages(void* address, std::size_t bytes);

}  // namespace platform
