// SPDX-License-Identifier: MIT
#include "fork_guard.h"

#include "Zelmregport.h"
#include "api_boundary.h"

#include <pthread.h>

namespace zelm {
namespace {

void beforeFork() { apiLock().lock(); }

void afterForkInParent() { apiLock().unlock(); }

// Only what a signal handler may do: the parent may have had other
// threads, whose locks the child has copies of. Closing a descriptor and
// unlocking the lock taken before the fork are.
void afterForkInChild() {
    disownPortInForkChild();
    apiLock().unlock();
}

} // namespace

void guardAgainstForks() {
    // A library unloaded has its handlers taken off the list again by the
    // C library.
    static const bool registered = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) == 0;
    (void)registered;
}

} // namespace zelm
