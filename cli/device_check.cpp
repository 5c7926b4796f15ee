#include "device_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

// A process with `device` open, found through /proc: only this user's
// processes can be seen unless run as root.
void findHolder(DeviceCheck &check) {
    DIR *proc = opendir("/proc");
    if (!proc) return;
    const pid_t self = getpid();
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        if (!fds) continue;
        bool found = false;
        while (const dirent *fd = readdir(fds)) {
            char target[PATH_MAX];
            const std::string link = fdDir + "/" + fd->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && check.resolved == std::string(target, static_cast<std::size_t>(n))) {
                found = true;
                break;
            }
        }
        closedir(fds);
        if (found) {
            check.holder = static_cast<pid_t>(pid);
            std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
            std::getline(comm, check.holderName);
            break;
        }
    }
    closedir(proc);
}

} // namespace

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
