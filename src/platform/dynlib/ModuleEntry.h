// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contract/ModuleVersion.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace platform {

// The loaded module's CreateInstance, or null when it exports none or its
// version datum is missing or names another interface or version than
// `expected`. A refusal is written to the debug output; CreateInstance of a
// refused module is never called.
void* versionedCreateInstance(const DynamicLibrary& module, const ModuleVersion& expected);

}  // namespace platform
