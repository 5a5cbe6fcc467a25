// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "platform/debug/DebugOutput.h"

// Helpers the window's source files share.
namespace veltodlg {

inline void debug(const char* text) { platform::debugOutput(text); }

inline std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
inline QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace veltodlg
