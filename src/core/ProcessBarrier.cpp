/*
 * Asks the kernel once whether it offers the private expedited membarrier, registers the process
 * for it, and then issues that barrier on demand.
 */
#include "core/ProcessBarrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

bool processBarrierUsable() {
#if defined(__SANITIZE_THREAD__)
    return true;
#else
    static const bool s_bUsable = [] {
        long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        // A failed query returns -1, which has every bit set, so the sign is tested before the
        // mask.
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
               syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return s_bUsable;
#endif
}

void processBarrier() {
#if !defined(__SANITIZE_THREAD__)
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
    syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0);
    syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
#endif
}
