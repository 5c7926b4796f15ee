/* SPDX-License-Identifier: MIT */
/* Put before the C library with LD_PRELOAD: the terminal call named by
 * ZELM_TEST_REFUSE ("tcgetattr" or "tcsetattr") fails with EIO, as on a
 * device that has gone wrong; "tcsetattr-after-applying" makes tcsetattr
 * take the settings and still report EIO, as a device that took part of
 * them does. Every other call goes through untouched. The C library's own
 * isatty() does not come this way, so a terminal is still taken for one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

static int refused(const char *call) {
    const char *which = getenv("ZELM_TEST_REFUSE");
    if (which && strcmp(which, call) == 0) {
        errno = EIO;
        return 1;
    }
    return 0;
}

int tcgetattr(int fd, struct termios *settings) {
    if (refused("tcgetattr")) return -1;
    int (*next)(int, struct termios *) = (int (*)(int, struct termios *))dlsym(RTLD_NEXT, "tcgetattr");
    return next(fd, settings);
}

int tcsetattr(int fd, int when, const struct termios *settings) {
    if (refused("tcsetattr")) return -1;
    int (*next)(int, int, const struct termios *) =
        (int (*)(int, int, const struct termios *))dlsym(RTLD_NEXT, "tcsetattr");
    const int applied = next(fd, when, settings);
    if (refused("tcsetattr-after-applying")) return -1;
    return applied;
}
