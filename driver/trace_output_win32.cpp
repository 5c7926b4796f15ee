// SPDX-License-Identifier: MIT
#include "trace_output.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

namespace zelm {
namespace {

HANDLE refuse(TraceRefusal &refusal, const char *reason) {
    std::snprintf(refusal.reason, sizeof refusal.reason, "%s", reason);
    return INVALID_HANDLE_VALUE;
}

HANDLE refuseError(TraceRefusal &refusal, DWORD error) {
    char text[sizeof refusal.reason] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    // The system's messages end in a line break; the report is one line.
    for (DWORD i = 0; i < length; ++i)
        if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    if (length == 0) std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return refuse(refusal, text);
}

HANDLE openTraceFile(const char *path, TraceRefusal &refusal) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refuse(refusal, "it is a symbolic link or a junction");
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(refusal, "it is a folder");
    }
    // No security attributes: the handle is not inherited by the programs
    // the caller starts. FILE_FLAG_OPEN_REPARSE_POINT opens a link put at
    // the path since the look as itself, which the check below refuses.
    const HANDLE file =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return refuseError(refusal, GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    HANDLE refused = nullptr;
    // A pipe (\\.\pipe\...) or a device (NUL, COM1) is not a file on disk.
    if (GetFileType(file) != FILE_TYPE_DISK)
        refused = refuse(refusal, "it is a device or a pipe, not a file");
    else if (!GetFileInformationByHandle(file, &information))
        refused = refuseError(refusal, GetLastError());
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = refuse(refusal, "it is a symbolic link or a junction");
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refused = refuse(refusal, "it is a folder");
    else if (information.nNumberOfLinks > 1)
        refused = refuse(refusal, "it has other names (hard links)");
    if (refused == INVALID_HANDLE_VALUE) {
        CloseHandle(file); // best effort: the handle goes unused either way
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

HANDLE handleOf(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

} // namespace

std::unique_ptr<TraceOutput> TraceOutput::open(const char *path, TraceRefusal &refusal) noexcept {
    std::unique_ptr<TraceOutput> output = named(path, refusal);
    if (!output) return nullptr;
    const HANDLE file = openTraceFile(path, refusal);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    output->file_ = reinterpret_cast<std::intptr_t>(file);
    return output;
}

TraceOutput::~TraceOutput() {
    if (handleOf(file_) != INVALID_HANDLE_VALUE) CloseHandle(handleOf(file_)); // best effort, as above
}

std::size_t TraceOutput::append(const char *data, std::size_t count, TraceRefusal &refusal) noexcept {
    DWORD written = 0;
    if (!WriteFile(handleOf(file_), data, static_cast<DWORD>(count), &written, nullptr)) {
        refuseError(refusal, GetLastError());
        return written;
    }
    if (written < count) refuse(refusal, "a line was cut short (the disk is full?)");
    return written;
}

std::uint64_t TraceOutput::size() const noexcept {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(file_), &size)) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool TraceOutput::rotate(TraceRefusal &refusal) noexcept {
    // The file is open with FILE_SHARE_DELETE, here and in every other
    // writer, so that it can be renamed while open.
    if (!MoveFileExA(path_, rotated_, MOVEFILE_REPLACE_EXISTING)) {
        refuseError(refusal, GetLastError());
        return false;
    }
    const HANDLE fresh = openTraceFile(path_, refusal);
    if (fresh == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handleOf(file_)); // best effort, as above
    file_ = reinterpret_cast<std::intptr_t>(fresh);
    return true;
}

} // namespace zelm
