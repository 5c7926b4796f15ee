// SPDX-License-Identifier: MIT
#include "device_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace zelm::cli {

namespace {

std::string resolvedPath(const std::string &path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string groupOf(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    const group *g = getgrgid(st.st_gid);
    return g ? g->gr_name : std::to_string(st.st_gid);
}

// Whether the open file behind /proc/<pid>/fd/<fd> carries a lock: its
// fdinfo lists the locks taken through that open file.
bool fdHoldsLock(const std::string &pidDir, const char *fd) {
    std::ifstream info(pidDir + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("lock:", 0) == 0) return true;
    return false;
}

// Another program may be seen holding the device under another path, as
// /dev/serial/by-id/... or through its own mount of /dev, so device nodes are
// matched by their device number as well as by name.
struct Wanted {
    std::string path;
    dev_t rdev = 0; // 0 when not a character device
};

// The one it holds with a lock first: that is the holder a user must stop,
// whoever else has the device open (the emulator keeps its own line open).
void findHolder(DeviceCheck &check) {
    const std::vector<DeviceUser> users = deviceUsers({check.resolved}).front();
    if (users.empty()) return;
    const auto locker = std::find_if(users.begin(), users.end(), [](const DeviceUser &u) { return u.locks; });
    const DeviceUser &holder = locker != users.end() ? *locker : users.front();
    check.holder = holder.pid;
    check.holderName = holder.name;
}

} // namespace

std::vector<std::vector<DeviceUser>> deviceUsers(const std::vector<std::string> &resolvedPaths) {
    std::vector<std::vector<DeviceUser>> users(resolvedPaths.size());
    std::vector<Wanted> wanted;
    for (const std::string &path : resolvedPaths) {
        struct stat st {};
        const bool device = stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
        wanted.push_back({path, device ? st.st_rdev : 0});
    }
    DIR *proc = opendir("/proc");
    if (!proc) return users;
    const pid_t self = getpid();
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string pidDir = std::string("/proc/") + entry->d_name;
        DIR *fds = opendir((pidDir + "/fd").c_str());
        if (!fds) continue;
        std::vector<int> found(wanted.size(), 0); // 0 not open, 1 open, 2 open with a lock
        while (const dirent *fd = readdir(fds)) {
            const std::string link = pidDir + "/fd/" + fd->d_name;
            char target[PATH_MAX];
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string_view name(target, static_cast<std::size_t>(n));
            // Only links into /dev are followed: a stat through a link to a
            // file on a dead network mount could hang.
            struct stat st {};
            const bool device = name.rfind("/dev/", 0) == 0 && stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                const bool same =
                    name == wanted[i].path || (device && wanted[i].rdev != 0 && st.st_rdev == wanted[i].rdev);
                if (same) found[i] = std::max(found[i], fdHoldsLock(pidDir, fd->d_name) ? 2 : 1);
            }
        }
        closedir(fds);
        if (std::none_of(found.begin(), found.end(), [](int f) { return f != 0; })) continue;
        std::string name;
        std::ifstream comm(pidDir + "/comm");
        std::getline(comm, name);
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (found[i]) users[i].push_back({static_cast<pid_t>(pid), name, found[i] == 2});
    }
    closedir(proc);
    return users;
}

DeviceCheck checkDevice(const std::string &path) {
    DeviceCheck check;
    check.path = path;
    check.resolved = resolvedPath(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        check.error = errno;
        switch (errno) {
        case ENOENT:
        case ENOTDIR: check.state = DeviceCheck::Missing; break;
        case EACCES:
        case EPERM:
            check.state = DeviceCheck::NoPermission;
            check.group = groupOf(path);
            break;
        case EBUSY: // a terminal held under TIOCEXCL by another program
            check.state = DeviceCheck::Busy;
            findHolder(check);
            break;
        default: check.state = DeviceCheck::Unopenable; break;
        }
        return check;
    }
    if (!isatty(fd)) {
        check.state = DeviceCheck::NotTerminal;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The driver holds its line under this lock.
        check.state = DeviceCheck::Busy;
        findHolder(check);
    } else {
        flock(fd, LOCK_UN);
    }
    ::close(fd);
    return check;
}

const char *DeviceCheck::word() const {
    static const char *const kWords[] = {"usable", "missing", "not a terminal", "no permission", "busy", "unopenable"};
    return kWords[state];
}

std::string DeviceCheck::sentence() const {
    switch (state) {
    case Usable: return path + " can be opened";
    case Missing: return path + ": no such device";
    case NotTerminal: return path + " is not a terminal, so no register can be on it";
    case NoPermission:
        return path + ": permission denied" +
               (group.empty() ? std::string() : " (the device belongs to group " + group + "; add the user to it)");
    case Busy:
        return path + " is held by " +
               (holder ? holderName + " (pid " + std::to_string(holder) + ")" : std::string("another program"));
    case Unopenable: break;
    }
    return path + " cannot be opened: " + std::strerror(error);
}

} // namespace zelm::cli
