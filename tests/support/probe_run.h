/* SPDX-License-Identifier: MIT */
// Another program run against the driver's shared library, with what it
// prints on standard output taken line by line: the probes in
// tests/support, which make their calls in a process of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelmtest {

struct ProbeRun {
    int exitStatus = -1; // -1 when it did not exit by itself
    std::vector<std::string> lines;
};

// Runs `program` with `args`; `prepare` runs in the new process just
// before the program starts in it (to set its environment, say).
template <class Prepare>
ProbeRun runProbe(const char *program, const std::vector<std::string> &args, Prepare &&prepare) {
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        prepare();
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(output[1]);
    ProbeRun run;
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        run.lines.push_back(text.substr(start, end - start));
    int wstatus = 0;
    if (waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus)) run.exitStatus = WEXITSTATUS(wstatus);
    return run;
}

} // namespace zelmtest
