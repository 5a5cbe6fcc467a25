// SPDX-License-Identifier: GPL-3.0-or-later
#include <new>

#include "plugins/av/AvSource.h"

// Exports the factory that hands the host a new AvSource, or null when allocation fails.
QUELDA_MODULE_VERSION(kAudioBaseVersion);
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() { return new (std::nothrow) AvSource(); }
