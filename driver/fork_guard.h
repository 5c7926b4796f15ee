/* SPDX-License-Identifier: MIT */
// What fork() does to the driver. The child gets a copy of the whole
// process: of the port, which is the parent's line and goes on being used
// by the parent, and of the driver's lock, which another thread may hold
// at that moment and which nobody in the child would ever release.
#pragma once

namespace zelm {

#ifdef _WIN32
// Windows has no fork.
inline void guardAgainstForks() {}
#else
// Registers, the first time, what a fork does: it waits for a call in
// progress on another thread to end, so that the child's copy of the
// driver is between calls; the child then lets go of the parent's port
// (disownPortInForkChild) and has none. Later calls cost one load.
void guardAgainstForks();
#endif

} // namespace zelm
