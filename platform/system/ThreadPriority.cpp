#include "platform/system/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Nice values from the most favoured down to the first that gains anything over the default.
constexpr int kMostFavouredNice = -20;
constexpr int kDefaultNice = 0;

} // namespace

bool raiseThreadPriority() {
    // On Linux a thread id names just that thread for setpriority; threads created later
    // (the audio writer) inherit the value.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // A real-time class is deliberately not used: a busy user-interface thread could then
    // starve the whole desktop. The lowest nice value the user's limits allow is taken instead.
    for (int nice = kMostFavouredNice; nice < kDefaultNice; ++nice) {
        if (setpriority(PRIO_PROCESS, thread, nice) == 0) {
            return true;
        }
    }
    return false;
}
