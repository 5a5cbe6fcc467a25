#include "platform/thread/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace platform {

bool raiseToRealtimePriority() {
  sched_param param{};
  // Well above ordinary work, below the kernel's own watchdog at 99.
  param.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), 70);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace platform
