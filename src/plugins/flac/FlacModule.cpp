/*
 * Exports the plugin entry point, which returns a new FlacSource, or null if allocation fails.
 */
#include <new>

#include "plugins/flac/FlacSource.h"

extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) FlacSource();
}
