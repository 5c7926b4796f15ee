// SPDX-License-Identifier: MIT
// zelm-emulator as a person runs it: the values its options take, read
// strictly, and what --link does with what it finds at the path.
#include "support/case_names.h"
#include "support/register_fixture.h"
#include "support/trace_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelmtest::textOf;

// Runs the emulator executable as a child process and checks how it handles its command line. Each
// option value must be wholly valid: a refused value ends the program with status 2 and a message
// on standard error, while an accepted one lets it run until SIGTERM. The --link option makes,
// replaces or refuses a symbolic link depending on what already sits at the path. The
// EmulatorProgram fixture forks and execs the program, sends its standard output and error to
// per-run files in a per-test temporary folder, polls the output file for the startup line, then
// stops the child and gathers its exit status and both texts into an Outcome. Two table-driven
// suites feed cases through run(), and two plain tests check that a running emulator's link is not
// taken and that a link swapped in during a run is left in place.
struct Outcome {
    // Stays -1 when the child ended otherwise than through exit(), for example killed by a signal;
    // otherwise it holds the exit status.
    int exit = -1;
    std::string out, err;
};

// Every child started is listed in running_ until stop() reaps it, so TearDown can end any that a
// failed assertion left running before the folder is removed.
class EmulatorProgram : public ::testing::Test {
protected:
    // The folder name joins the process id and the current test's name, so cases and concurrent
    // test processes do not share output files.
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        for (pid_t pid : running_) stop(pid);
        fs::remove_all(folder);
    }

    // Starts the program with `args` and waits until it is up (or has
    // ended): false if it never came up.
    bool start(const std::vector<std::string> &args, pid_t &pid) {
        // runs_ counts the starts made in this fixture; the tag names this run's out and err
        // files, and run() reads the same counter back right after start() to find them.
        const std::string tag = std::to_string(++runs_);
        pid = ::fork();
        // In the child, standard output and error are reopened onto the run's files before exec,
        // so whatever the program prints lands where the parent polls and reads.
        if (pid == 0) {
            std::freopen((folder / ("out" + tag)).c_str(), "w", stdout);
            std::freopen((folder / ("err" + tag)).c_str(), "w", stderr);
            // argv[0] is the program's own path. The const_cast only fits the char * type that
            // execv takes; the strings outlive the exec call.
            std::vector<char *> argv{const_cast<char *>(ZELM_EMULATOR_PATH)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            // execv returns only on failure, and the child then leaves with status 127 through
            // _exit, skipping the parent's exit handlers and the test framework's teardown.
            argv.push_back(nullptr);
            ::execv(ZELM_EMULATOR_PATH, argv.data());
            ::_exit(127);
        }
        // The pid is recorded before waiting, so TearDown still stops the child when the test
        // fails before calling stop().
        running_.push_back(pid);
        // Standard output reaches the file in one piece once the program
        // waits for its stop signal, link and all in place.
        for (int i = 0; i < 2000; ++i) {
            // Waits at most about 20 seconds, in 2000 polls 10 ms apart; the startup line in the
            // out file is the only sign taken that the program is up.
            if (textOf(folder / ("out" + tag)).find("ZELM register emulator on") != std::string::npos) return true;
            int status = 0;
            // WNOHANG returns at once. When it reports the child as ended, for example exiting
            // with status 2 after a refused option, that waitpid has reaped it, so its status is
            // kept in ended_ for stop().
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // -1 when the child was ended by a signal rather than by exit().
                ended_[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        // The startup line never came, yet the child may still be running; stop() will then send
        // it SIGTERM.
        return false;
    }
    int stop(pid_t pid) {
        // The pid leaves running_ first, so TearDown never signals a child that is already reaped.
        std::erase(running_, pid);
        // A child reaped in start() is neither signalled nor waited for again, since its pid may
        // already be reused; the saved status is returned instead.
        if (ended_.count(pid)) return ended_[pid];
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program that handles SIGTERM and exits gives its own exit status here, which is what
        // the accepted-option cases expect to be 0; one killed by the signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs the program with `args`; while it is up, `whileUp` looks at it.
    Outcome run(const std::vector<std::string> &args, const std::function<void()> &whileUp = {}) {
        // Stays -1 only if start() never forks. start() always assigns it, so stop() gets a real
        // pid.
        pid_t pid = -1;
        const bool up = start(args, pid);
        // start() has already incremented runs_, so this tag matches the files the child wrote.
        const std::string tag = std::to_string(runs_);
        // whileUp runs only if the startup line appeared; a program that refused its options has
        // already ended with nothing to look at.
        if (up && whileUp) whileUp();
        Outcome r;
        // The child is stopped before its files are read, so output still buffered at exit is
        // already in them.
        r.exit = stop(pid);
        r.out = textOf(folder / ("out" + tag));
        r.err = textOf(folder / ("err" + tag));
        return r;
    }
    // Gives the rest of the line after "emulator on ", or an empty string when the marker is
    // absent. For "ZELM register emulator on /dev/pts/3\n" it gives "/dev/pts/3". With no newline
    // after the marker, find gives npos, the length wraps to a huge value, and substr takes the
    // text to the end.
    static std::string lineIn(const std::string &out) {
        const std::string marker = "emulator on ";
        const std::size_t at = out.find(marker);
        return at == std::string::npos ? "" : out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
    }

    // Built in the member initializer, before SetUp runs, from the name of the test under way.
    fs::path folder = fs::temp_directory_path() /
                      ("zelm-program-" + std::to_string(::getpid()) + "-" +
                       zelmtest::caseName(::testing::UnitTest::GetInstance()->current_test_info()->name()));

private:
    // Children started and not yet passed to stop().
    std::vector<pid_t> running_;
    // Exit statuses of children that start() saw end and reaped, keyed by pid.
    std::map<pid_t, int> ended_;
    // Number of start() calls so far; each start gets the next number as its file tag.
    int runs_ = 0;
};

// ---------------------------------------------------------------- options

struct OptionCase {
    std::string name;
    std::vector<std::string> args; // "@" stands for the test's folder
    int exit;                      // 0: taken, and the program ran until stopped
    std::string says;              // on standard error when refused, on standard output when taken
};

class Options : public EmulatorProgram, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, AreTakenOnlyWhenWhollyValid) {
    const OptionCase &c = GetParam();
    std::vector<std::string> args;
    // An argument beginning with '@' gets the test's folder in place of the '@' and keeps the
    // rest, so "@/tape.txt" becomes the folder path followed by "/tape.txt". rfind with position 0
    // only tests for the prefix.
    for (std::string a : c.args) args.push_back(a.rfind('@', 0) == 0 ? folder.string() + a.substr(1) : a);
    const Outcome r = run(args);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    // The expected text is found as a substring: on standard output for a taken case, where it
    // comes with the startup line, and on standard error for a refused one.
    EXPECT_NE((c.exit == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
    // A refused option must end the program before it prints the startup line, so no emulator ever
    // comes up on bad options.
    if (c.exit == 2) {
        EXPECT_EQ(r.out.find("emulator on"), std::string::npos) << "no line for bad options";
    }
}

// Endings shared by several refusal messages. The cases match them as substrings, so some cases
// check only the option and the ending.
const std::string kCount = "it takes a count from 0 to 100000";
const std::string kSeed = "it takes a whole number from 0 to 18446744073709551615";
const std::string kRate = "it takes a rate from 0 to 1";
const std::string kFile = "it takes a regular file, or a path where one can be made";

// Both ends of each range are tested: 0, 100000, 255 and 18446744073709551615 (2^64-1) are taken,
// one past them is refused. A leading space, a plus or minus sign, a hex rate, "nan", "-0" and
// ".5" are refused, although a C number parser such as strtod would read them. "1e-05" is taken
// and echoed as given.
const OptionCase kOptionCases[] = {
    {"EmptyCount", {"--wrong-crc", ""}, 2, "bad value \"\" of --wrong-crc: " + kCount},
    {"CountAfterASpace", {"--wrong-crc", " 1"}, 2, "bad value \" 1\" of --wrong-crc: " + kCount},
    {"CountWithAPlus", {"--drop-answer", "+1"}, 2, "bad value \"+1\" of --drop-answer: " + kCount},
    {"NegativeCount", {"--reply-128", "-1"}, 2, "bad value \"-1\" of --reply-128: " + kCount},
    {"CountWithATail", {"--busy", "1e3"}, 2, "bad value \"1e3\" of --busy: " + kCount},
    {"CountTooLarge", {"--wrong-crc", "100001"}, 2, "bad value \"100001\" of --wrong-crc: " + kCount},
    {"SeedAfterASpace", {"--seed", " -1"}, 2, "bad value \" -1\" of --seed: " + kSeed},
    {"NegativeSeed", {"--seed", "-1"}, 2, "bad value \"-1\" of --seed: " + kSeed},
    {"SeedTooLarge", {"--seed", "18446744073709551616"}, 2, "of --seed: " + kSeed},
    {"EmptySeed", {"--seed", ""}, 2, "bad value \"\" of --seed"},
    {"RateNotANumber", {"--chaos", "nan"}, 2, "bad value \"nan\" of --chaos: " + kRate},
    {"RateAfterASpace", {"--chaos", " 0.5"}, 2, "of --chaos: " + kRate},
    {"RateAboveOne", {"--chaos", "1.5"}, 2, "of --chaos: " + kRate},
    {"RateInHex", {"--chaos", "0x0.1"}, 2, "of --chaos: " + kRate},
    {"RateNegativeZero", {"--chaos", "-0"}, 2, "of --chaos: " + kRate},
    {"ShortAnswerOfThree", {"--short-answer", "3"}, 2, "bad value \"3\" of --short-answer"},
    {"ShortAnswerWithAnEmptyCount", {"--short-answer", "1:"}, 2, "bad value \"1:\" of --short-answer"},
    {"ShortAnswerWithAThirdNumber", {"--short-answer", "1:2:3"}, 2, "bad value \"1:2:3\" of --short-answer"},
    {"SplitWithoutItsPause", {"--split-answer", "5"}, 2, "bad value \"5\" of --split-answer"},
    {"SplitWithAnEmptyPause", {"--split-answer", "5::1"}, 2, "bad value \"5::1\" of --split-answer"},
    {"PrinterStateAbove255", {"--printer-state", "256"}, 2, "bad value \"256\" of --printer-state"},
    {"StateMisspelt", {"--state", "Fiscalised"}, 2, "bad value \"Fiscalised\" of --state: it takes new or fiscalised"},
    {"TapeOnADevice", {"--tape", "/dev/full"}, 2, "bad value \"/dev/full\" of --tape: " + kFile},
    {"TapeOnAFolder", {"--tape", "@"}, 2, "of --tape: " + kFile},
    {"TraceOnADevice", {"--trace", "/dev/null"}, 2, "bad value \"/dev/null\" of --trace: " + kFile},
    {"EmptyTape", {"--tape", ""}, 2, "bad value \"\" of --tape"},
    {"EmptyLink", {"--link", ""}, 2, "bad value \"\" of --link: it takes a path"},
    {"EmptyReplay", {"--replay", ""}, 2, "bad value \"\" of --replay"},
    {"MissingValue", {"--seed"}, 2, "--seed needs a value: a whole number"},
    {"UnknownOption", {"--bogus", "1"}, 2, "unknown option --bogus"},
    {"CountZero", {"--wrong-crc", "0"}, 0, "emulator on"},
    {"LargestCounts", {"--short-answer", "2:100000", "--split-answer", "3:20"}, 0, "emulator on"},
    {"LargestPrinterState", {"--printer-state", "255"}, 0, "emulator on"},
    {"LargestSeed",
     {"--chaos", "0.05", "--seed", "18446744073709551615"},
     0,
     "chaos at rate 0.05, seed 18446744073709551615"},
    {"WholeRate", {"--chaos", "1"}, 0, "chaos at rate 1, seed 1"},
    {"RateWithAnExponent", {"--chaos", "1e-05"}, 0, "chaos at rate 1e-05, seed 1"},
    {"RateStartingWithAPoint", {"--chaos", ".5"}, 2, "of --chaos: " + kRate},
    {"NewTape", {"--tape", "@/tape.txt"}, 0, "tape in "},
};
// zelmtest::byName produces the test names from the cases in the table.
INSTANTIATE_TEST_SUITE_P(Values, Options, ::testing::ValuesIn(kOptionCases), zelmtest::byName);

// ---------------------------------------------------------------- the link

enum class AtPath { Nothing, File, Folder, LinkToMissingLine, LinkToAnotherTerminal, LinkToFile };

struct LinkCase {
    std::string name;
    AtPath there;
    bool linked; // else refused with exit status 1, the path untouched
    // Expected substring: on standard output when linked, and after "the link <path>: " on
    // standard error when refused.
    std::string says;
};

class Link : public EmulatorProgram, public ::testing::WithParamInterface<LinkCase> {
protected:
    // Puts `there` at the link's path; gives what a refusal must leave
    // there: the file's text, or where the link leads.
    std::string put(AtPath there) {
        // Returns what the refusal check compares with: the file's text for File, an empty string
        // for Nothing and Folder, and the link's target for the three link kinds, which break out
        // of the switch to reach the read_symlink below.
        switch (there) {
        case AtPath::Nothing: return "";
        // The temporary ofstream is flushed and closed at the end of this statement, so textOf
        // reads back the text just written.
        case AtPath::File: std::ofstream(link) << "a till's settings"; return textOf(link);
        case AtPath::Folder: fs::create_directory(link); return "";
        // A dangling link: nothing is expected at /dev/pts/999999. The program is still expected
        // to replace it, as the case table shows.
        case AtPath::LinkToMissingLine: fs::create_symlink("/dev/pts/999999", link); break;
        // A link to a live pseudo-terminal that no emulator serves; it too is replaced rather than
        // refused.
        case AtPath::LinkToAnotherTerminal: fs::create_symlink(otherTerminal.server.slavePath(), link); break;
        // A link to a regular file: replacing the link must leave the file it led to unchanged,
        // which the test checks afterwards.
        case AtPath::LinkToFile:
            std::ofstream(folder / "settings") << "a till's settings";
            fs::create_symlink(folder / "settings", link);
            break;
        }
        return fs::read_symlink(link).string();
    }

    // The same link name is used by every Link case, inside the test's own folder.
    fs::path link = folder / "ttyZELM1";
    // A live pseudo-terminal, but not an emulator program's.
    zelmtest::EmulatedRegister otherTerminal;
};

TEST_P(Link, IsMadeOrReplacedOnlyWhereNoDataIsLost) {
    const LinkCase &c = GetParam();
    const std::string before = put(c.there);
    std::string ledTo;
    // The link is read while the program is up. The error_code form of read_symlink gives an empty
    // path instead of throwing when there is no link, so the comparison below fails plainly.
    const Outcome r = run({"--link", link.string()}, [&] {
        std::error_code error;
        ledTo = fs::read_symlink(link, error).string();
    });
    if (c.linked) {
        EXPECT_EQ(r.exit, 0) << r.err;
        // The link must lead to the line the program names in its startup line.
        EXPECT_EQ(ledTo, lineIn(r.out)) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // symlink_status does not follow the link, so a link left behind still counts as existing
        // even when its target is gone; the program must have removed it by the time it exits.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "removed at exit";
    } else {
        EXPECT_EQ(r.exit, 1);
        // A refusal ends with status 1 and names the link's path before the reason.
        EXPECT_NE(r.err.find("the link " + link.string() + ": " + c.says), std::string::npos) << r.err;
        // A refusal must leave a file's text unchanged and a folder in place.
        if (c.there == AtPath::File) {
            EXPECT_EQ(textOf(link), before);
        }
        if (c.there == AtPath::Folder) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
        }
    }
    // Whatever became of the link, the file a replaced link led to must keep its text.
    if (c.there == AtPath::LinkToFile) {
        EXPECT_EQ(textOf(folder / "settings"), "a till's settings");
    }
}

// Only a regular file or a folder at the path is refused. A dangling link, a link to another
// terminal and a link to a file are all replaced, and the message names where the old link led.
const LinkCase kLinkCases[] = {
    {"Nothing", AtPath::Nothing, true, "linked at "},
    {"File", AtPath::File, false, "a file is there; only a symbolic link is replaced"},
    {"Folder", AtPath::Folder, false, "a folder is there; only a symbolic link is replaced"},
    {"LinkToAMissingLine", AtPath::LinkToMissingLine, true, "(the link there led to /dev/pts/999999)"},
    {"LinkToAnotherTerminal", AtPath::LinkToAnotherTerminal, true, "(the link there led to /dev/pts/"},
    {"LinkToAFile", AtPath::LinkToFile, true, "(the link there led to "},
};
INSTANTIATE_TEST_SUITE_P(AtThePath, Link, ::testing::ValuesIn(kLinkCases), zelmtest::byName);

// A second emulator must not take the first one's tills away from it.
TEST_F(EmulatorProgram, ARunningEmulatorsLinkIsNotTaken) {
    // The same path is given to both runs, so the second finds the first's live link there.
    const fs::path link = folder / "ttyZELM1";
    pid_t first = -1;
    // The first emulator is started and left running, unlike run(), so that the second meets it
    // while it is up.
    ASSERT_TRUE(start({"--link", link.string()}, first));
    const std::string line = fs::read_symlink(link).string();

    // The second run must be refused with status 1. Its message names the first's line and process
    // id, and the link must still lead to that line afterwards.
    const Outcome second = run({"--link", link.string()});
    EXPECT_EQ(second.exit, 1);
    EXPECT_NE(second.err.find("it leads to " + line + ", the line of the emulator still running as process " +
                              std::to_string(first)),
              std::string::npos)
        << second.err;
    EXPECT_EQ(fs::read_symlink(link).string(), line);
    // The first ends with status 0 on SIGTERM and removes its own link on the way out.
    EXPECT_EQ(stop(first), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A link put in the emulator's place while it ran is someone else's.
TEST_F(EmulatorProgram, OnlyItsOwnLinkIsRemovedAtExit) {
    const fs::path link = folder / "ttyZELM1";
    // While the emulator runs, its link is swapped for one to /dev/ttyS0. At exit the program must
    // see that the link is not its own and leave it, while still exiting with status 0.
    const Outcome r = run({"--link", link.string()}, [&] {
        fs::remove(link);
        fs::create_symlink("/dev/ttyS0", link);
    });
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(fs::read_symlink(link), "/dev/ttyS0");
}

} // namespace
