// SPDX-License-Identifier: MIT
// The trace's file, where it can be turned against someone: it holds the
// passwords, its path comes from the environment of a program that may run
// as root, and it is written while the caller waits. Every case runs the
// same calls on a real pseudo-terminal and expects what they give without
// a trace.
#include "Zelmregport.h"
#include "line_trace.h"
#include "support/case_names.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"

#include <ZELMEGH.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using zelmtest::kTestPort;
using zelmtest::linesOf;
using zelmtest::textOf;

namespace {

namespace fs = std::filesystem;

// What a connect and a few calls give: their statuses and outputs.
struct Results {
    std::vector<int> statuses;
    int version = -1;
    std::string date;
    int commandState = -1;
    bool operator==(const Results &) const = default;
};

void PrintTo(const Results &r, std::ostream *os) {
    *os << "statuses";
    for (int s : r.statuses) *os << ' ' << s;
    *os << ", version " << r.version << ", date " << r.date << ", state " << r.commandState;
}

// `whileOpen` runs with the port open, between the calls.
Results connectAndCall(const std::function<void()> &whileOpen = {}) {
    Results r;
    r.statuses.push_back(ZELM_connect(kTestPort));
    unsigned char version = 0;
    char date[12] = {};
    r.statuses.push_back(ZELM_getROMVersion(&version, date));
    r.version = version;
    r.date = date;
    if (whileOpen) whileOpen();
    unsigned char cmd = 9, prn = 9;
    unsigned int flags = 9;
    r.statuses.push_back(ZELM_isAlive(&cmd, &prn, &flags));
    r.commandState = cmd;
    r.statuses.push_back(ZELM_connect(kTestPort));
    r.statuses.push_back(ZELM_disconnect());
    return r;
}

// Far longer than any call above can take while the driver keeps to its
// own time-outs; reaching it means a call is stuck.
constexpr auto kStuck = zelm::kReadTimeout * 15;

// The calls in a thread of their own, so that a call stuck on the trace
// fails the test instead of hanging it; `release` then frees it.
Results connectAndCallUnlessStuck(const std::function<void()> &release, const std::function<void()> &whileOpen = {}) {
    auto calls = std::async(std::launch::async, [&] { return connectAndCall(whileOpen); });
    if (calls.wait_for(kStuck) != std::future_status::ready) {
        ADD_FAILURE() << "the calls are stuck on the trace";
        release();
    }
    return calls.get();
}

std::vector<std::string> lineBreaks(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A well-formed trace line: a comment, or a time and an event.
bool isTraceLine(const std::string &line) {
    static const std::regex event(R"(# .*|[0-9]+ [a-z]+( [-0-9A-Za-z/._]+)*)");
    return std::regex_match(line, event);
}

bool runningAsRoot() { return geteuid() == 0; }

class TraceFileTest : public zelmtest::TraceFolder {
protected:
    void SetUp() override {
        TraceFolder::SetUp();
        unsetenv(zelm::kTraceLimitVariable);
        untraced = connectAndCall();
        ASSERT_EQ(untraced.statuses, (std::vector<int>{0, 0, 0, 253, 0}));
    }
    void TearDown() override {
        unsetenv(zelm::kTraceLimitVariable);
        TraceFolder::TearDown();
        // A parameterised test's folder is named after it with its case
        // below, "<test>/<case>": the emptied folder above goes too.
        if (folder.parent_path().filename().string().rfind("zelm-trace-", 0) == 0) {
            std::error_code ignored;
            fs::remove(folder.parent_path(), ignored);
        }
    }

    zelmtest::EmulatedRegister reg;
    Results untraced;
    fs::path trace = folder / "line.trace";
};

// ---------------------------------------------------------------------------
// The file the driver creates is its owner's alone, whatever the umask.

class CreatedFile : public TraceFileTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(CreatedFile, IsReadableAndWritableByItsOwnerOnly) {
    traceTo(trace);
    const mode_t before = umask(GetParam());
    const Results traced = connectAndCall();
    umask(before);
    EXPECT_EQ(traced, untraced);
    struct stat created {};
    ASSERT_EQ(lstat(trace.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0600u);
    EXPECT_EQ(created.st_uid, geteuid());
    EXPECT_EQ(zelmtest::eventsOf(trace).back(), "close");
}

INSTANTIATE_TEST_SUITE_P(Driver, CreatedFile, ::testing::Values(022, 0),
                         [](const ::testing::TestParamInfo<mode_t> &info) {
                             return std::string(info.param == 0 ? "Umask000" : "Umask022");
                         });

// ---------------------------------------------------------------------------
// Paths the driver must not write to. Each case plants something in the
// test's folder; afterwards the folder is as it was (nothing written,
// created or changed, links still links), the calls gave what they give
// untraced, and standard error said once why the path was refused.

struct Planted {
    fs::path path;   // what ZELM_TRACE names
    int reader = -1; // a FIFO's reader, when the case opens one
};

struct RefusedPathCase {
    const char *name;
    const char *reason; // as standard error gives it
    bool needsRoot;
    std::function<Planted(const fs::path &folder)> plant;
};

void PrintTo(const RefusedPathCase &c, std::ostream *os) { *os << c.name; }

void writeFile(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

// Everything in the folder, links not followed: each entry's kind, mode,
// owner, size and contents or target.
std::map<std::string, std::string> snapshot(const fs::path &folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                           std::to_string(st.st_nlink) + " " + std::to_string(st.st_size);
        if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(st.st_mode))
            what += " " + textOf(entry.path());
        entries[entry.path().string()] = what;
    }
    return entries;
}

constexpr uid_t kNobody = 65534;

const RefusedPathCase kRefusedPaths[] = {
    {"SymbolicLinkToAFileOfItsOwn", "it is a symbolic link", false,
     [](const fs::path &folder) {
         writeFile(folder / "mine.txt", "mine\n");
         fs::create_symlink(folder / "mine.txt", folder / "line.trace");
         return Planted{folder / "line.trace"};
     }},
    {"SymbolicLinkToAnotherUsersFile", "it is a symbolic link", false,
     [](const fs::path &folder) {
         writeFile(folder / "theirs.txt", "not yours\n");
         if (runningAsRoot()) {
             EXPECT_EQ(chown((folder / "theirs.txt").c_str(), kNobody, kNobody), 0);
         }
         fs::create_symlink(folder / "theirs.txt", folder / "line.trace");
         return Planted{folder / "line.trace"};
     }},
    {"SymbolicLinkToNothing", "it is a symbolic link", false,
     [](const fs::path &folder) {
         fs::create_symlink(folder / "created-through-the-link", folder / "line.trace");
         return Planted{folder / "line.trace"};
     }},
    {"HardLinkToAFileOfItsOwn", "it has other names (hard links)", false,
     [](const fs::path &folder) {
         writeFile(folder / "mine.txt", "mine\n");
         fs::create_hard_link(folder / "mine.txt", folder / "line.trace");
         return Planted{folder / "line.trace"};
     }},
    {"AnotherUsersFile", "it belongs to another user", true,
     [](const fs::path &folder) {
         writeFile(folder / "line.trace", "not yours\n");
         EXPECT_EQ(chown((folder / "line.trace").c_str(), kNobody, kNobody), 0);
         return Planted{folder / "line.trace"};
     }},
    {"Folder", "it is a folder", false,
     [](const fs::path &folder) {
         fs::create_directory(folder / "line.trace");
         return Planted{folder / "line.trace"};
     }},
    {"FifoWithoutReader", "it is a FIFO", false,
     [](const fs::path &folder) {
         EXPECT_EQ(mkfifo((folder / "line.trace").c_str(), 0600), 0);
         return Planted{folder / "line.trace"};
     }},
    {"FifoWithReader", "it is a FIFO", false,
     [](const fs::path &folder) {
         EXPECT_EQ(mkfifo((folder / "line.trace").c_str(), 0600), 0);
         const int reader = open((folder / "line.trace").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_GE(reader, 0);
         return Planted{folder / "line.trace", reader};
     }},
};

class RefusedPath : public TraceFileTest, public ::testing::WithParamInterface<RefusedPathCase> {};

TEST_P(RefusedPath, IsLeftAloneAndChangesNoResult) {
    const RefusedPathCase &c = GetParam();
    if (c.needsRoot && !runningAsRoot()) GTEST_SKIP() << "only root can give a file to another user";
    const Planted planted = c.plant(folder);
    const auto before = snapshot(folder);
    traceTo(planted.path);

    ::testing::internal::CaptureStderr();
    // A writer stuck on a FIFO is freed by a reader, kept open until the
    // end so that the writer is not killed by SIGPIPE.
    int freeing = -1;
    const auto release = [&] {
        if (freeing < 0) freeing = open(planted.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    };
    const Results first = connectAndCallUnlessStuck(release);
    const Results second = connectAndCallUnlessStuck(release);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (freeing >= 0) close(freeing);

    EXPECT_EQ(first, untraced);
    EXPECT_EQ(second, untraced);
    EXPECT_EQ(snapshot(folder), before);
    if (planted.reader >= 0) {
        // 0 (no writer left) or -1 (EAGAIN, a writer that wrote nothing).
        char byte = 0;
        EXPECT_LE(read(planted.reader, &byte, 1), 0) << "the FIFO was written to";
        close(planted.reader);
    }
    // Said once for both connects, on one line, with the path and why.
    EXPECT_EQ(said,
              "zelm: line trace " + planted.path.string() + ": not opened, nothing is traced: " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Driver, RefusedPath, ::testing::ValuesIn(kRefusedPaths), zelmtest::byName);

// ---------------------------------------------------------------------------
// A program the caller starts while the port is open does not get the
// trace's descriptor.

TEST_F(TraceFileTest, AProgramStartedWhileTracingDoesNotHoldTheTrace) {
    traceTo(trace);
    const auto holds = [&](const std::string &links) {
        for (const std::string &link : lineBreaks(links))
            if (link == fs::canonical(trace).string()) return true;
        return false;
    };
    std::string ownLinks, childLinks;
    const Results traced = connectAndCall([&] {
        for (const auto &fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            ownLinks += fs::read_symlink(fd.path(), error).string() + "\n";
        }
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char *argv[] = {"/bin/sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done; exit 0", nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char **>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) childLinks.append(buffer, n);
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(status, 0);
    });
    EXPECT_EQ(traced, untraced);
    EXPECT_TRUE(holds(ownLinks)) << "the test's own process must hold the trace open:\n" << ownLinks;
    EXPECT_FALSE(holds(childLinks)) << "the child holds the trace:\n" << childLinks;
    EXPECT_FALSE(childLinks.empty());
}

// ---------------------------------------------------------------------------
// Rotation: past the limit the file becomes <path>.1 and a new one goes on.

TEST_F(TraceFileTest, AFileAtItsLimitIsRotatedAndTheTwoHoldTheLatestLines) {
    // The whole trace, unlimited, to compare with.
    const fs::path whole = folder / "whole.trace";
    traceTo(whole);
    const int kSessions = 6;
    for (int i = 0; i < kSessions; ++i) ASSERT_EQ(connectAndCall(), untraced);
    const std::vector<std::string> allEvents = zelmtest::eventsOf(whole);
    const std::uintmax_t wholeSize = fs::file_size(whole);

    // Small enough that the sessions fill the file several times over.
    const std::uintmax_t limit = wholeSize / 5;
    setenv(zelm::kTraceLimitVariable, std::to_string(limit).c_str(), 1);
    traceTo(trace);
    const mode_t before = umask(0);
    for (int i = 0; i < kSessions; ++i) EXPECT_EQ(connectAndCall(), untraced);
    umask(before);

    const fs::path rotated = trace.string() + ".1";
    ASSERT_TRUE(fs::exists(rotated));
    EXPECT_FALSE(fs::exists(trace.string() + ".2"));
    for (const fs::path &file : {trace, rotated}) {
        SCOPED_TRACE(file.string());
        EXPECT_LE(fs::file_size(file), limit);
        struct stat st {};
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        for (const std::string &line : linesOf(file)) EXPECT_TRUE(isTraceLine(line)) << line;
    }
    // A file that begins in the middle of a session says so in its first line.
    EXPECT_NE(linesOf(trace).front().find("continued from the file rotated to .1"), std::string::npos);

    // No line lost between the two: together they are the whole trace's end.
    std::vector<std::string> kept = zelmtest::eventsOf(rotated);
    const std::vector<std::string> latest = zelmtest::eventsOf(trace);
    kept.insert(kept.end(), latest.begin(), latest.end());
    ASSERT_LE(kept.size(), allEvents.size());
    EXPECT_LT(kept.size(), allEvents.size()) << "nothing was rotated away";
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), allEvents.end() - kept.size()));
}

// A limit that is not a whole number of bytes above 0 is the default one.
TEST_F(TraceFileTest, ALimitThatIsNotANumberIsTheDefault) {
    for (const char *value : {"", "0", "-100", "100k", "1e3", " 100", "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("ZELM_TRACE_MAX_BYTES=\"") + value + "\"");
        fs::remove(trace);
        setenv(zelm::kTraceLimitVariable, value, 1);
        traceTo(trace);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(connectAndCall(), untraced);
        EXPECT_FALSE(fs::exists(trace.string() + ".1"));
        const std::vector<std::string> events = zelmtest::eventsOf(trace);
        EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 2);
    }
}

// ---------------------------------------------------------------------------
// A full disk: lines are lost, results are not, and a line cut short by the
// disk does not run into the next one once there is room again.

class OnSmallDisk : public TraceFileTest {
protected:
    void SetUp() override {
        TraceFileTest::SetUp();
        if (!runningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
        fs::create_directory(disk);
        const unsigned long flags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
        if (mount("zelm-trace-test", disk.c_str(), "tmpfs", flags, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        zelm::closePort();
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
        TraceFileTest::TearDown();
    }

    // Fills the disk, leaving nothing; the filler's path.
    fs::path fill() {
        const fs::path filler = disk / "filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {}
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
        return filler;
    }

    fs::path disk = folder / "disk";
    bool mounted = false;
};

TEST_F(OnSmallDisk, LinesAreLostButNoResultChanges) {
    const fs::path onDisk = disk / "line.trace";
    // A file that ends a few bytes short of its page, so that the first
    // line written once the disk is full is cut after those bytes.
    const std::string kept = "# kept\n" + std::string(4096 - 7 - 10 - 1, '#') + "\n";
    writeFile(onDisk, kept);
    chmod(onDisk.c_str(), 0600);
    const fs::path filler = fill();
    traceTo(onDisk);

    ::testing::internal::CaptureStderr();
    // Room again halfway, with the port open.
    EXPECT_EQ(connectAndCall([&] { fs::remove(filler); }), untraced);
    EXPECT_EQ(connectAndCall(), untraced);
    const std::string said = ::testing::internal::GetCapturedStderr();

    const std::string text = textOf(onDisk);
    EXPECT_EQ(text.substr(0, kept.size()), kept);
    // The session's first line cut where the disk ended, and after it, on
    // lines of their own, whole lines from the moment there was room.
    const std::vector<std::string> lines = lineBreaks(text.substr(kept.size()));
    ASSERT_GE(lines.size(), 2u) << text;
    EXPECT_EQ(lines[0], "# ZELM lin");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(isTraceLine(lines[i])) << lines[i];
    EXPECT_EQ(lines[1].rfind("# ", 0), std::string::npos) << "lines written on a full disk: " << lines[1];
    EXPECT_EQ(zelmtest::eventsOf(onDisk).back(), "close");
    EXPECT_NE(said.find("zelm: line trace " + onDisk.string() + ": lines are being lost: "), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

} // namespace
