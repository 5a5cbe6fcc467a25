// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowEvent.h"

namespace ui {

// The Qt event type is QEvent::User plus the code.
WindowEvent::WindowEvent(Code code, int arg, std::uint64_t value)
    : QEvent(typeOf(code)), code_(code), arg_(arg), value_(value) {}

}  // namespace ui
