// SPDX-License-Identifier: MIT
#include "line_link.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace emu {
namespace {

// Every refusal is a std::runtime_error whose message starts with the path, so the constructor's
// caller can show it as it stands.
[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw std::runtime_error("the link " + path + ": " + why);
}

// This reads errno as it is now, so it has to be called before any other call that could change
// it.
std::string systemError() { return std::strerror(errno); }

std::string kindOf(const struct stat &st) {
    if (S_ISREG(st.st_mode)) return "a file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    return "a device or other special file";
}

// readlink does not end its result with a null, so the string is cut to the count it returns. A
// target of 4096 bytes or more comes back cut short. Anything that is not a symbolic link gives
// nullopt.
std::optional<std::string> linkTarget(const std::string &path) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// A file that cannot be read gives an empty line.
std::string firstLineOf(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// N of /dev/pts/N.
std::optional<unsigned> ptyIndex(const std::string &line) {
    const std::string prefix = "/dev/pts/";
    if (line.rfind(prefix, 0) != 0) return std::nullopt;
    unsigned index = 0;
    const char *first = line.data() + prefix.size(), *last = line.data() + line.size();
    const auto [end, error] = std::from_chars(first, last, index);
    // For example, "/dev/pts/12" gives 12, while "/dev/pts/" with no digits and "/dev/pts/3x" give
    // nullopt.
    if (error != std::errc{} || end != last || first == last) return std::nullopt;
    return index;
}

// A process holds the master of /dev/pts/7 when one of its descriptors leads to ptmx and that
// descriptor's fdinfo has the line "tty-index:\t7".
bool holdsMasterOf(const std::string &process, unsigned index) {
    DIR *fds = ::opendir((process + "/fd").c_str());
    if (!fds) return false; // gone, or not ours to see
    bool holds = false;
    while (const dirent *fd = ::readdir(fds)) {
        // Passes over "." and "..", which are not descriptors.
        if (fd->d_name[0] == '.') continue;
        const std::optional<std::string> file = linkTarget(process + "/fd/" + fd->d_name);
        if (!file || (*file != "/dev/ptmx" && *file != "/dev/pts/ptmx")) continue;
        std::ifstream info(process + "/fdinfo/" + fd->d_name);
        for (std::string entry; std::getline(info, entry);)
            if (entry == "tty-index:\t" + std::to_string(index)) holds = true;
        if (holds) break;
    }
    ::closedir(fds);
    return holds;
}

// The process id of another emulator serving the pseudo-terminal `line`,
// or 0. A number whose emulator is dead may since have gone to any other
// terminal: only an emulator's own line counts as taken.
long emulatorServing(const std::string &line) {
    const std::optional<unsigned> index = ptyIndex(line);
    if (!index) return 0;
    // Only processes whose comm name matches this program's count as emulators. Without our own
    // name, none can be judged.
    const std::string ours = firstLineOf("/proc/self/comm");
    if (ours.empty()) return 0;
    DIR *processes = ::opendir("/proc");
    if (!processes) return 0;
    long serving = 0;
    while (const dirent *entry = ::readdir(processes)) {
        long pid = 0;
        const char *name = entry->d_name, *end = name + std::strlen(name);
        // Passes over entries that are not process numbers, and this process itself.
        if (std::from_chars(name, end, pid).ptr != end || pid == ::getpid()) continue;
        const std::string process = std::string("/proc/") + name;
        if (firstLineOf(process + "/comm") == ours && holdsMasterOf(process, *index)) {
            serving = pid;
            break;
        }
    }
    ::closedir(processes);
    return serving;
}

} // namespace

LineLink::LineLink(std::string path, std::string line) : path_(std::move(path)), line_(std::move(line)) {
    struct stat st {};
    // lstat does not follow the link, so a link whose target is gone is still seen as a link and
    // replaced, rather than taken for nothing being there.
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) refuse(path_, "cannot look at it: " + systemError());
        if (::symlink(line_.c_str(), path_.c_str()) != 0) refuse(path_, "cannot make it: " + systemError());
        return;
    }
    if (!S_ISLNK(st.st_mode)) refuse(path_, kindOf(st) + " is there; only a symbolic link is replaced");
    // An unreadable link leaves this empty. ptyIndex then finds no pts number, so no emulator is
    // blamed.
    replaced_ = linkTarget(path_).value_or("");
    if (const long pid = emulatorServing(replaced_))
        refuse(path_, "it leads to " + replaced_ + ", the line of the emulator still running as process " +
                          std::to_string(pid));
    // Made aside and renamed over the old one, so that a till following
    // the link finds one or the other, never nothing.
    const std::string made = path_ + ".new-" + std::to_string(::getpid());
    ::unlink(made.c_str()); // best effort: a leftover of a process with our number
    // symlink will not overwrite, which is why any leftover under this name is unlinked first.
    if (::symlink(line_.c_str(), made.c_str()) != 0) refuse(path_, "cannot make it: " + systemError());
    if (::rename(made.c_str(), path_.c_str()) != 0) {
        // The error is kept before unlink can overwrite errno.
        const std::string why = systemError();
        ::unlink(made.c_str());
        refuse(path_, "cannot replace it: " + why);
    }
}

LineLink::~LineLink() {
    // An unreadable link or a missing path gives nullopt, which never equals line_, so only a link
    // that still leads to our line is removed.
    if (linkTarget(path_) == line_) ::unlink(path_.c_str());
}

} // namespace emu
