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
// Registers, the first time, what a fork does in the child: it lets go of
// the parent's port (disownPortInForkChild) and has none, and gets a lock
// of its own, free. Later calls cost one load.
//
// A fork at the very moment another thread is between opening the device
// and making it the port (inside ZELM_connect), or between taking the port
// away and closing the device (inside ZELM_disconnect), leaves the child a
// copy of the descriptor that nothing reaches: it goes when the child
// execs or ends.
void guardAgainstForks();
#endif

} // namespace zelm
