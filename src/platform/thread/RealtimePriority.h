#pragma once

namespace platform {

// Moves the calling thread into the FIFO real-time class, so a device period
// is not lost to ordinary work on the same core. Best effort: without the
// right (root or an rtprio limit) the thread stays as it was.
bool raiseToRealtimePriority();

}  // namespace platform
