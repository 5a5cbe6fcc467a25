// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// How the calling thread got (or did not get) real-time scheduling.
enum class RealtimeRoute {
  None,         // stays in the ordinary class
  Fifo,         // SCHED_FIFO set directly (root, or an rtprio limit)
  RealtimeKit,  // granted by org.freedesktop.RealtimeKit1 on the system bus
  Portal,       // granted by the desktop portal's org.freedesktop.portal.Realtime
};

// "none", "fifo", "rtkit", "portal": as the capture record and debug output name it.
const char* realtimeRouteName(RealtimeRoute route);

// Moves the calling thread into a real-time class, so a device period is not
// lost to ordinary work on the same core. Tries SCHED_FIFO directly, then
// RealtimeKit, then the desktop portal; each bus call waits at most half a
// second. Best effort: without any of them the thread stays as it was.
RealtimeRoute raiseToRealtimePriority();

}  // namespace platform
