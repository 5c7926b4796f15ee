/* SPDX-License-Identifier: MIT */
/* A program that uses the driver as its arguments say, with a child beside
 * it when told, and prints what each step gave, one line each, the child's
 * lines prefixed with "child ":
 *
 *   connect:N    ZELM_connect(N)                  "connect:N <status>"
 *   poll         ZELM_isAlive                     "poll <status>"
 *   disconnect   ZELM_disconnect                  "disconnect <status>"
 *   fork:S,S...  forks a child that runs the steps S (none after a bare
 *                "fork:"), then stays alive until released, then exit()s
 *   spawn        starts this program again as the child, through
 *                posix_spawn(), to wait until released
 *   sync         waits until the child has run its steps; prints its lines
 *   holds:N      "holds:N yes|no": whether the child has port N's device
 *                open, by its descriptors in /proc
 *   speed:N      "speed:N <baud>": the speed port N's device is set to, as
 *                this program's own descriptor for it reads it
 *   release      lets the child end, waits for it: "child exit <code>"
 *
 * Port N is ZELM_COM<N>, as the driver reads it. */
#define _GNU_SOURCE
#include <ZELMEGH.H>

#include <dirent.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

struct child {
    pid_t pid;
    int release; /* closed to let the child end */
    int lines;   /* the child's lines, until it has run its steps */
};

static int portOf(const char *step) { return atoi(strchr(step, ':') + 1); }

/* Runs one call-making step, printing its line to `out` after `prefix`;
 * false for a step that is not a call. */
static int call(const char *step, int out, const char *prefix) {
    unsigned char cmd = 0, prn = 0;
    unsigned int flags = 0;
    int status;
    if (strncmp(step, "connect:", 8) == 0)
        status = ZELM_connect((unsigned char)portOf(step));
    else if (strcmp(step, "poll") == 0)
        status = ZELM_isAlive(&cmd, &prn, &flags);
    else if (strcmp(step, "disconnect") == 0)
        status = ZELM_disconnect();
    else
        return 0;
    dprintf(out, "%s%s %d\n", prefix, step, status);
    return 1;
}

static void waitForEndOfFile(int fd) {
    char byte;
    while (read(fd, &byte, 1) > 0) {}
}

static struct child forkChild(const char *steps) {
    int release[2], lines[2];
    if (pipe(release) != 0 || pipe(lines) != 0) exit(200);
    struct child child = {fork(), release[1], lines[0]};
    if (child.pid < 0) exit(201);
    if (child.pid == 0) {
        close(release[1]);
        close(lines[0]);
        char *list = strdup(steps);
        for (char *step = strtok(list, ","); step; step = strtok(NULL, ","))
            if (!call(step, lines[1], "child ")) dprintf(lines[1], "child %s unknown\n", step);
        free(list);
        close(lines[1]);
        waitForEndOfFile(release[0]);
        exit(0); /* exit(), not _exit(): the driver's static objects go too */
    }
    close(release[0]);
    close(lines[1]);
    return child;
}

/* This program again, in "hold" mode, its standard input the release. */
static struct child spawnChild(void) {
    int release[2];
    if (pipe(release) != 0) exit(200);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, release[0], 0);
    posix_spawn_file_actions_addclose(&actions, release[1]);
    char self[] = "/proc/self/exe", hold[] = "hold";
    char *argv[] = {self, hold, NULL};
    struct child child = {0, release[1], -1};
    if (posix_spawn(&child.pid, self, &actions, NULL, argv, environ) != 0) exit(202);
    posix_spawn_file_actions_destroy(&actions);
    close(release[0]);
    return child;
}

static void passOnLines(struct child *child) {
    if (child->lines < 0) return;
    char buffer[512];
    ssize_t n;
    while ((n = read(child->lines, buffer, sizeof buffer)) > 0)
        if (write(1, buffer, (size_t)n) != n) break;
    close(child->lines);
    child->lines = -1;
}

/* The descriptor by which process `pid` has port N's device open, or -1. */
static int descriptorOf(pid_t pid, int port) {
    char variable[16], device[PATH_MAX], folder[64];
    snprintf(variable, sizeof variable, "ZELM_COM%d", port);
    const char *path = getenv(variable);
    if (!path || !realpath(path, device)) return -1;
    snprintf(folder, sizeof folder, "/proc/%d/fd", (int)pid);
    DIR *fds = opendir(folder);
    if (!fds) return -1;
    int found = -1;
    for (struct dirent *entry; found < 0 && (entry = readdir(fds));) {
        char link[PATH_MAX + 80], target[PATH_MAX] = {0};
        snprintf(link, sizeof link, "%s/%s", folder, entry->d_name);
        if (readlink(link, target, sizeof target - 1) > 0 && strcmp(target, device) == 0) found = atoi(entry->d_name);
    }
    closedir(fds);
    return found;
}

static long baudOf(int fd) {
    static const struct {
        speed_t code;
        long baud;
    } speeds[] = {{B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    struct termios settings;
    if (fd < 0 || tcgetattr(fd, &settings) != 0) return -1;
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; ++i)
        if (cfgetospeed(&settings) == speeds[i].code) return speeds[i].baud;
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "hold") == 0) {
        waitForEndOfFile(0);
        return 0;
    }
    struct child child = {0, -1, -1};
    for (int i = 1; i < argc; ++i) {
        const char *step = argv[i];
        if (call(step, 1, "")) continue;
        if (strncmp(step, "fork:", 5) == 0)
            child = forkChild(step + 5);
        else if (strcmp(step, "spawn") == 0)
            child = spawnChild();
        else if (strcmp(step, "sync") == 0)
            passOnLines(&child);
        else if (strncmp(step, "holds:", 6) == 0)
            dprintf(1, "%s %s\n", step, descriptorOf(child.pid, portOf(step)) >= 0 ? "yes" : "no");
        else if (strncmp(step, "speed:", 6) == 0)
            dprintf(1, "%s %ld\n", step, baudOf(descriptorOf(getpid(), portOf(step))));
        else if (strcmp(step, "release") == 0) {
            passOnLines(&child);
            close(child.release);
            int wstatus = 0;
            waitpid(child.pid, &wstatus, 0);
            dprintf(1, "child exit %d\n", WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
        } else {
            dprintf(1, "%s unknown\n", step);
        }
    }
    return 0;
}
