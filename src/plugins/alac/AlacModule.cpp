/*
 * Plug-in entry point exported by its C name: it hands the host a new AlacSource, or null when
 * that allocation fails.
 */
#include <new>

#include "plugins/alac/AlacSource.h"

extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) AlacSource();
}
