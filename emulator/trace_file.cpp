// SPDX-License-Identifier: MIT
#include "trace_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace emu {
namespace {

using Microseconds = std::chrono::microseconds;

std::uint64_t microsecondsNow() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Microseconds>(now).count());
}

// Who wrote the rx lines being read, which says what their times mean.
enum class Writer { Host, Emulator };

[[noreturn]] void fail(std::size_t line, const std::string &what) { throw TraceError(line, what); }

bool parseNumber(const std::string &word, std::uint64_t &value) {
    const char *end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    return error == std::errc() && stop == end;
}

bool parseHex(const std::vector<std::string> &words, std::size_t from, Bytes &bytes) {
    for (std::size_t i = from; i < words.size(); ++i) {
        unsigned value = 0;
        const std::string &word = words[i];
        const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
        if (word.size() != 2 || error != std::errc() || stop != word.data() + 2) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return !bytes.empty();
}

bool isPassedOver(const std::string &event) {
    for (const char *known : {"close", "purge", "timeout", "fail", "retry", "repeat", "result"})
        if (event == known) return true;
    return false;
}

// What the trace says since the last request, as the lines come.
class RecordingReader {
public:
    // Takes one line that is not a comment; throws for one it cannot read.
    void line(std::size_t number, const std::vector<std::string> &words) {
        std::uint64_t time = 0;
        if (words.size() < 2 || !parseNumber(words[0], time)) fail(number, "expected \"<microseconds> <event> ...\"");
        const std::string &event = words[1];
        if (event == "tx" || event == "rx") {
            Bytes bytes;
            if (!parseHex(words, 2, bytes)) fail(number, "expected bytes as two hex digits each after " + event);
            if (bytes.size() > kLongestFrame)
                fail(number, std::to_string(bytes.size()) + " bytes after " + event + ", more than a frame's " +
                                 std::to_string(kLongestFrame));
            if (event == "tx") {
                recording_.push_back({std::move(bytes), number, {}});
            } else {
                if (recording_.empty()) fail(number, "an answer before any request");
                recording_.back().answer.push_back({std::move(bytes), pauseUntil(number, time)});
            }
            last_ = time;
        } else if (event == "open") {
            writer_ = words.size() > 2 && words[2] == "emulator" ? Writer::Emulator : Writer::Host;
        } else if (!isPassedOver(event)) {
            fail(number, "unknown event \"" + event + "\"");
        }
    }

    Recording take() { return std::move(recording_); }

private:
    // The pause before bytes recorded at `time`, after the request or the
    // piece before them. A host's read ended only after the silence that
    // followed the bytes; the emulator noted them as they went out. A time
    // before the last one is no pause at all. The gap is bounded while it
    // is still unsigned: the times span all of 64 bits, a pause's count
    // only 63.
    std::chrono::milliseconds pauseUntil(std::size_t number, std::uint64_t time) const {
        std::uint64_t gap = time > last_ ? time - last_ : 0;
        if (writer_ == Writer::Host) gap -= std::min<std::uint64_t>(gap, Microseconds(kHostReadSilence).count());
        if (gap > static_cast<std::uint64_t>(Microseconds(kLongestReplayPause).count()))
            fail(number, "a pause of " + std::to_string(gap) + " µs before the answer, longer than an hour");
        return std::chrono::duration_cast<std::chrono::milliseconds>(Microseconds(static_cast<Microseconds::rep>(gap)));
    }

    Recording recording_;
    Writer writer_ = Writer::Host;
    std::uint64_t last_ = 0;
};

std::vector<std::string> wordsOf(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

enum class LineEnd { Newline, EndOfFile, TooLong };

// Reads one line into `text`, without its newline; of a line too long, no
// more than kLongestTraceLine characters are ever held.
LineEnd readLine(std::streambuf &source, std::string &text) {
    text.clear();
    for (;;) {
        const int c = source.sbumpc();
        if (c == std::char_traits<char>::eof()) return LineEnd::EndOfFile;
        if (c == '\n') return LineEnd::Newline;
        if (text.size() == kLongestTraceLine) return LineEnd::TooLong;
        text.push_back(static_cast<char>(c));
    }
}

const char *kindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

void refuseUnlessRegular(const std::string &path, const struct stat &status) {
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("cannot read the trace " + path + ": " + kindOfFile(status.st_mode) + ", not a file");
}

struct FileDescriptor {
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    const int fd;
};

// A file read in blocks through its descriptor, which was opened so as
// never to wait; a read that fails throws.
class FileBuffer : public std::streambuf {
public:
    FileBuffer(int fd, const std::string &path) : fd_(fd), path_(path) {}

protected:
    int_type underflow() override {
        ssize_t n = 0;
        do {
            n = ::read(fd_, block_, sizeof block_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot read the trace " + path_);
        if (n == 0) return traits_type::eof();
        setg(block_, block_, block_ + n);
        return traits_type::to_int_type(block_[0]);
    }

private:
    const int fd_;
    const std::string path_;
    char block_[65536];
};

std::string localTimeText() {
    char when[32] = "?";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return when;
}

} // namespace

TraceError::TraceError(std::size_t line, const std::string &reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line), reason_(reason) {}

Recording readTrace(std::istream &in) {
    RecordingReader reader;
    std::streambuf &source = *in.rdbuf();
    std::string text;
    for (std::size_t number = 1;; ++number) {
        const LineEnd end = readLine(source, text);
        if (end == LineEnd::TooLong) fail(number, "longer than " + std::to_string(kLongestTraceLine) + " characters");
        if (end == LineEnd::EndOfFile && text.empty()) break;
        const std::vector<std::string> words = wordsOf(text);
        if (words.empty() || words[0][0] == '#') continue;
        try {
            reader.line(number, words);
        } catch (const TraceError &) {
            if (end != LineEnd::EndOfFile) throw;
        }
        if (end == LineEnd::EndOfFile) break;
    }
    return reader.take();
}

Recording readTraceFile(const std::string &path) {
    // Asked before opening, as opening a device may already do something
    // to it; asked again of what was opened, in case the name changed hands.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read the trace " + path);
    refuseUnlessRegular(path, status);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read the trace " + path);
    refuseUnlessRegular(path, status);
    FileBuffer buffer(file.fd, path);
    std::istream in(&buffer);
    try {
        return readTrace(in);
    } catch (const TraceError &e) {
        throw std::runtime_error(path + ":" + std::to_string(e.line()) + ": " + e.reason());
    }
}

std::string hexText(const Bytes &bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

TraceWriter::TraceWriter(const std::string &path) : file_(std::fopen(path.c_str(), "a")) {
    if (!file_) throw std::system_error(errno, std::generic_category(), "cannot open the trace " + path);
}

TraceWriter::~TraceWriter() { std::fclose(file_); }

void TraceWriter::opened(const std::string &linePath) {
    write("# ZELM line trace: emulator, " + localTimeText() + " local time");
    write(std::to_string(microsecondsNow()) + " open emulator " + linePath);
}

void TraceWriter::request(const Bytes &bytes) { write(std::to_string(microsecondsNow()) + " tx " + hexText(bytes)); }

void TraceWriter::answer(const Bytes &bytes) { write(std::to_string(microsecondsNow()) + " rx " + hexText(bytes)); }

void TraceWriter::write(const std::string &line) {
    std::fputs((line + "\n").c_str(), file_);
    std::fflush(file_);
}

} // namespace emu
