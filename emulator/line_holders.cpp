// SPDX-License-Identifier: MIT
#include "line_holders.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <linux/kcmp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace emu {
namespace {

// A name of digits only: a process's in /proc, a descriptor's in its fd
// folder.
bool isNumber(const char *name, long &number) {
    const char *end = name + std::strlen(name);
    return end != name && std::from_chars(name, end, number).ptr == end;
}

// Whether descriptor `fd` of process `pid` is the very open file `ownFd`
// of this one: a forked child that has not yet run its program still has
// the server's own. When the kernel cannot tell, it counts as another's.
bool isOwnOpenFile(long pid, long fd, int ownFd) {
    return ::syscall(SYS_kcmp, ::getpid(), pid, KCMP_FILE, ownFd, fd) == 0;
}

} // namespace

LineHolders::LineHolders(const std::string &slavePath, int ownHold) : ownHold_(ownHold) {
    struct stat st {};
    if (::stat(slavePath.c_str(), &st) != 0) return;
    line_ = st.st_rdev;
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0) return;
    // Counting opens against closes would not do: the kernel folds an
    // event into the one before it when the two are alike, and two opens
    // in a row come as one.
    if (inotify_add_watch(watch_, slavePath.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        ::close(watch_);
        watch_ = -1;
    }
}

LineHolders::~LineHolders() {
    if (watch_ >= 0) ::close(watch_);
}

bool LineHolders::takeCloses() {
    bool closes = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        closes = true;
    }
    return closes;
}

// Processes this one may not look into (another user's, unless run as
// root) are passed over: they could not open the line anyway, which is
// its creator's alone.
bool LineHolders::othersHold() const {
    DIR *processes = ::opendir("/proc");
    if (!processes) return true; // cannot tell: leave the line as it is
    bool held = false;
    while (const dirent *process = ::readdir(processes)) {
        long pid = 0;
        if (!isNumber(process->d_name, pid)) continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd/";
        DIR *open = ::opendir(fds.c_str());
        if (!open) continue;
        while (const dirent *fd = ::readdir(open)) {
            long number = 0;
            if (!isNumber(fd->d_name, number)) continue;
            struct stat st {};
            if (::stat((fds + fd->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == line_ &&
                !isOwnOpenFile(pid, number, ownHold_)) {
                held = true;
                break;
            }
        }
        ::closedir(open);
        if (held) break;
    }
    ::closedir(processes);
    return held;
}

} // namespace emu
