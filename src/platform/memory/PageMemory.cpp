// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory/PageMemory.h"

#include <sys/mman.h>

namespace platform {

void* allocatePages(std::size_t bytes) {
  // A zero length gets null without a system call, because mmap rejects it.
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null, so it is turned into null here.
  return p == MAP_FAILED ? nullptr : p;
}

void releasePages(void* address, std::size_t bytes) {
  // bytes must match the size that was allocated.
  if (address != nullptr && bytes != 0) munmap(address, bytes);
}

}  // namespace platform
