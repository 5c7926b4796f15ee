// SPDX-License-Identifier: MIT
#include "trace_file.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace emu {
namespace {

using Microseconds = std::chrono::microseconds;

std::uint64_t microsecondsNow() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Microseconds>(now).count());
}

// Who wrote the rx lines being read, which says what their times mean.
enum class Writer { Host, Emulator };

[[noreturn]] void fail(std::size_t line, const std::string &what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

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
            if (event == "tx") {
                recording_.push_back({std::move(bytes), number, {}});
            } else {
                if (recording_.empty()) fail(number, "an answer before any request");
                recording_.back().answer.push_back({std::move(bytes), pauseUntil(time)});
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
    // followed the bytes; the emulator noted them as they went out.
    std::chrono::milliseconds pauseUntil(std::uint64_t time) const {
        Microseconds gap(time > last_ ? static_cast<Microseconds::rep>(time - last_) : 0);
        if (writer_ == Writer::Host) gap = gap > kHostReadSilence ? gap - kHostReadSilence : Microseconds(0);
        return std::chrono::duration_cast<std::chrono::milliseconds>(gap);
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

std::string localTimeText() {
    char when[32] = "?";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return when;
}

} // namespace

Recording readTrace(std::istream &in) {
    RecordingReader reader;
    std::string text;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
        const bool cutShort = in.eof(); // no newline after it
        const std::vector<std::string> words = wordsOf(text);
        if (words.empty() || words[0][0] == '#') continue;
        try {
            reader.line(number, words);
        } catch (const std::runtime_error &) {
            if (!cutShort) throw;
        }
    }
    return reader.take();
}

Recording readTraceFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot read the trace " + path);
    return readTrace(in);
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
