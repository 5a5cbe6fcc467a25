// SPDX-License-Identifier: GPL-3.0-or-later
#include <new>

#include "plugins/mp3/Mp3Source.h"

QUELDA_MODULE_VERSION(kAudioBaseVersion);
// Exported factory; nothrow new gives null instead of throwing when allocation fails.
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) Mp3Source();
}
